// The VQ Ornavel filter's panel in Shotcut: the centre, the size in per cent
// and the rotation in degrees, each keyframable; the mirroring style and the
// floating centre. The values are the frei0r filter's own (see its parameter
// explanations): Center X and Center Y Fraction as fractions of the frame,
// Linear Size as per cent / 1000, Rotation in turns. parameters.js, written
// by the build from the filter and its module, holds the defaults, ranges
// and style names.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import "parameters.js" as Parameters

Shotcut.KeyframableFilter {
    property string centerX: 'Center X Fraction'
    property string centerY: 'Center Y Fraction'
    property string size: 'Linear Size'
    property string mirroring: 'Mirroring'
    property string rotation: 'Rotation'
    property string floatingCenter: 'Floating Center'

    // The style whose value lies nearest `value`.
    function styleIndex(value) {
        var best = 0;
        for (var i = 1; i < Parameters.styleValues.length; i++) {
            if (Math.abs(Parameters.styleValues[i] - value) < Math.abs(Parameters.styleValues[best] - value))
                best = i;
        }
        return best;
    }

    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        centerXSlider.value = filter.getDouble(centerX, position) * 100;
        centerYSlider.value = filter.getDouble(centerY, position) * 100;
        centerKeyframesButton.checked = filter.keyframeCount(centerX) > 0 || filter.keyframeCount(centerY) > 0;
        sizeSlider.value = filter.getDouble(size, position) * Parameters.sizePercentFactor;
        sizeKeyframesButton.checked = filter.keyframeCount(size) > 0;
        rotationSlider.value = filter.getDouble(rotation, position) * Parameters.rotationFactor;
        rotationKeyframesButton.checked = filter.keyframeCount(rotation) > 0;
        mirroringCombo.currentIndex = styleIndex(filter.getDouble(mirroring));
        floatingCheckBox.checked = filter.getDouble(floatingCenter) >= 0.5;
        blockUpdate = false;
    }

    function updateCenter(position) {
        updateFilter(centerX, centerXSlider.value / 100, centerKeyframesButton, position);
        updateFilter(centerY, centerYSlider.value / 100, centerKeyframesButton, position);
    }

    keyframableParameters: [centerX, centerY, size, rotation]
    startValues: [Parameters.centerXDefault, Parameters.centerYDefault, Parameters.sizePercentDefault, Parameters.rotationDefault]
    middleValues: [Parameters.centerXDefault, Parameters.centerYDefault, Parameters.sizePercentDefault, Parameters.rotationDefault]
    endValues: [Parameters.centerXDefault, Parameters.centerYDefault, Parameters.sizePercentDefault, Parameters.rotationDefault]
    width: 350
    height: 230
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set(centerX, Parameters.centerXDefault);
            filter.set(centerY, Parameters.centerYDefault);
            filter.set(size, Parameters.sizePercentDefault);
            filter.set(mirroring, Parameters.mirroringDefault);
            filter.set(rotation, Parameters.rotationDefault);
            filter.set(floatingCenter, Parameters.floatingCenterDefault);
            filter.savePreset(preset.parameters);
        }
        setControls();
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 4

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: [centerX, centerY, size, mirroring, rotation, floatingCenter]
            Layout.columnSpan: 3
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Center X')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Where the pattern is taken from, across the frame: 0 % the left edge, 100 % the right. Drag the handle on the video to move the centre.')
            }
        }

        Shotcut.SliderSpinner {
            id: centerXSlider

            minimumValue: 0
            maximumValue: 100
            stepSize: 0.1
            decimals: 1
            suffix: ' %'
            onValueChanged: updateCenter(getPosition())
        }

        Shotcut.UndoButton {
            onClicked: centerXSlider.value = Parameters.centerXDefault * 100
        }

        Shotcut.KeyframesButton {
            id: centerKeyframesButton

            Layout.rowSpan: 2
            onToggled: {
                toggleKeyframes(checked, centerX, centerXSlider.value / 100);
                toggleKeyframes(checked, centerY, centerYSlider.value / 100);
            }
        }

        Label {
            text: qsTr('Center Y')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Where the pattern is taken from, down the frame: 0 % the top edge, 100 % the bottom.')
            }
        }

        Shotcut.SliderSpinner {
            id: centerYSlider

            minimumValue: 0
            maximumValue: 100
            stepSize: 0.1
            decimals: 1
            suffix: ' %'
            onValueChanged: updateCenter(getPosition())
        }

        Shotcut.UndoButton {
            onClicked: centerYSlider.value = Parameters.centerYDefault * 100
        }

        Label {
            text: qsTr('Size')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('The edge of one square cell, in per cent of the frame width.')
            }
        }

        Shotcut.SliderSpinner {
            id: sizeSlider

            minimumValue: Parameters.sizeMinimum
            maximumValue: Parameters.sizeMaximum
            stepSize: 0.1
            decimals: Parameters.sizeDecimals
            suffix: ' %'
            onValueChanged: updateFilter(size, value / Parameters.sizePercentFactor, sizeKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: sizeSlider.value = Parameters.sizePercentDefault * Parameters.sizePercentFactor
        }

        Shotcut.KeyframesButton {
            id: sizeKeyframesButton

            onToggled: toggleKeyframes(checked, size, sizeSlider.value / Parameters.sizePercentFactor)
        }

        Label {
            text: qsTr('Mirroring')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('How each cell is folded: one of the mirroring styles.')
            }
        }

        Shotcut.ComboBox {
            id: mirroringCombo

            implicitWidth: 180
            model: Parameters.styleNames
            onActivated: filter.set(mirroring, Parameters.styleValues[currentIndex])
        }

        Shotcut.UndoButton {
            onClicked: {
                mirroringCombo.currentIndex = styleIndex(Parameters.mirroringDefault);
                filter.set(mirroring, Parameters.mirroringDefault);
            }
        }

        Item {
            width: 1
        }

        Label {
            text: qsTr('Rotation')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('The angle of the pattern in degrees; keys beyond 360 spin it several turns.')
            }
        }

        Shotcut.SliderSpinner {
            id: rotationSlider

            minimumValue: -Parameters.rotationMaximum
            maximumValue: Parameters.rotationMaximum
            stepSize: 0.1
            decimals: 1
            suffix: qsTr(' °', 'degrees')
            onValueChanged: updateFilter(rotation, value / Parameters.rotationFactor, rotationKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: rotationSlider.value = Parameters.rotationDefault * Parameters.rotationFactor
        }

        Shotcut.KeyframesButton {
            id: rotationKeyframesButton

            onToggled: toggleKeyframes(checked, rotation, rotationSlider.value / Parameters.rotationFactor)
        }

        Item {
            width: 1
        }

        CheckBox {
            id: floatingCheckBox

            text: qsTr('Floating center')
            Layout.columnSpan: 2
            onClicked: filter.set(floatingCenter, checked ? 1 : 0)

            Shotcut.HoverTip {
                text: qsTr('On: a cell is centred on the centre, so the grid follows it. Off: the grid stays centred on the frame.')
            }
        }

        Shotcut.UndoButton {
            onClicked: {
                floatingCheckBox.checked = Parameters.floatingCenterDefault >= 0.5;
                filter.set(floatingCenter, Parameters.floatingCenterDefault);
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }
}
