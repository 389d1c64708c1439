// Stands in for Shotcut's edit menu of text fields, a type Shotcut's program
// registers in C++ (so Qt's QML engine alone lacks it); the filter's QML does
// not use it, Shotcut's spin boxes do.
import QtQuick 2.12

QtObject {
    property bool readOnly: false

    signal undoTriggered()
    signal redoTriggered()
    signal cutTriggered()
    signal copyTriggered()
    signal pasteTriggered()
    signal deleteTriggered()
    signal clearTriggered()
    signal selectAllTriggered()

    function popup() {
    }
}
