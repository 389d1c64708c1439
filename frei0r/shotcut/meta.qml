// Shotcut's description of the VQ Ornavel frei0r filter: its name and search
// words in Shotcut's filter list, its panel (ui.qml), the centre's handle on
// the video (vui.qml), and what its keyframes panel offers. Defaults and
// ranges come from parameters.js, which the build writes from the filter and
// its module.
import QtQuick 2.0
import org.shotcut.qml 1.0
import "parameters.js" as Parameters

Metadata {
    type: Metadata.Filter
    name: qsTr('VQ Ornavel Kaleidoscope')
    keywords: qsTr('kaleidoscope mirror tile pattern stylize distort', 'search keywords for the VQ Ornavel Kaleidoscope video filter') + ' vq ornavel kaleidoscope'
    mlt_service: 'frei0r.vq_ornavel'
    objectName: 'vq_ornavel'
    qml: 'ui.qml'
    vui: 'vui.qml'

    keyframes {
        allowAnimateIn: false
        allowAnimateOut: false
        parameters: [
            Parameter {
                name: qsTr('Center')
                property: 'Center X Fraction'
                gangedProperties: ['Center Y Fraction']
            },
            Parameter {
                name: qsTr('Size')
                property: 'Linear Size'
                isCurve: true
                minimum: Parameters.sizeMinimum / Parameters.sizePercentFactor
                maximum: Parameters.sizeMaximum / Parameters.sizePercentFactor
            },
            Parameter {
                name: qsTr('Rotation')
                property: 'Rotation'
                isCurve: true
                minimum: -Parameters.rotationMaximum / Parameters.rotationFactor
                maximum: Parameters.rotationMaximum / Parameters.rotationFactor
            }
        ]
    }
}
