// The VQ Ornavel filter's handle on Shotcut's video: a point at the centre,
// dragged to move it. With keyframes on the centre a drag sets a key at the
// playhead; without, it sets the centre for the whole filter.
import QtQuick 2.12
import Shotcut.Controls 1.0 as Shotcut

Shotcut.VuiBase {
    property string centerX: 'Center X Fraction'
    property string centerY: 'Center Y Fraction'
    property real zoom: (video.zoom > 0) ? video.zoom : 1
    property int handleSize: Math.max(Math.round(20 / zoom), 8)
    property bool blockUpdate: false

    function getPosition() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    function setHandle() {
        if (blockUpdate)
            return ;

        var position = getPosition();
        handle.x = filter.getDouble(centerX, position) * videoItem.width - handleSize / 2;
        handle.y = filter.getDouble(centerY, position) * videoItem.height - handleSize / 2;
    }

    function setCenter(property, value) {
        value = Math.min(Math.max(value, 0), 1);
        if (filter.keyframeCount(property) > 0)
            filter.set(property, value, getPosition());
        else
            filter.set(property, value);
    }

    function updateFilter() {
        blockUpdate = true;
        setCenter(centerX, (handle.x + handleSize / 2) / videoItem.width);
        setCenter(centerY, (handle.y + handleSize / 2) / videoItem.height);
        blockUpdate = false;
    }

    Component.onCompleted: {
        application.showStatusMessage(qsTr('Drag the handle to move the kaleidoscope\'s centre'));
        setHandle();
    }

    Flickable {
        anchors.fill: parent
        interactive: false
        clip: true
        contentWidth: video.rect.width * zoom
        contentHeight: video.rect.height * zoom
        contentX: video.offset.x
        contentY: video.offset.y

        Item {
            id: videoItem

            x: video.rect.x
            y: video.rect.y
            width: video.rect.width
            height: video.rect.height
            scale: zoom
            onWidthChanged: setHandle()
            onHeightChanged: setHandle()

            Rectangle {
                id: handle

                objectName: 'centerHandle'
                width: handleSize
                height: handleSize
                radius: handleSize / 2
                color: 'white'
                border.color: 'black'
                border.width: Math.max(Math.round(2 / zoom), 1)
                opacity: 0.8

                Rectangle {
                    anchors.centerIn: parent
                    width: Math.max(parent.width / 4, 2)
                    height: width
                    radius: width / 2
                    color: 'black'
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.SizeAllCursor
                    drag.target: parent
                    drag.minimumX: -handleSize / 2
                    drag.maximumX: videoItem.width - handleSize / 2
                    drag.minimumY: -handleSize / 2
                    drag.maximumY: videoItem.height - handleSize / 2
                    onPositionChanged: updateFilter()
                }
            }
        }
    }

    Connections {
        function onChanged() {
            setHandle();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setHandle();
        }

        target: producer
    }
}
