// Loads the filter's ui.qml and vui.qml in Qt's QML engine with Shotcut's
// own controls (on the import path), in place of Shotcut's filter and video
// panels. What Shotcut hands a filter's QML (filter, producer, profile,
// video, application, metadata) is given here as plain objects: the filter
// keeps the values set on it, with keyframes as (position, value) pairs.
// Prints "ok: ..." for each check that holds and "FAIL: ..." otherwise, then
// quits; the test reads the output, and any warning of the engine fails it.
//
// Usage: copied into the filter's folder beside ui.qml, vui.qml and
// parameters.js, run as qmlscene -I SHOTCUT_MODULES Harness.qml
import QtQuick 2.12
import QtQuick.Window 2.12

Window {
    id: root

    property int failures: 0

    // The item named `name` among item's descendants, or null.
    function findItem(item, name) {
        if (item.objectName === name)
            return item;
        for (var i = 0; i < item.children.length; i++) {
            var found = findItem(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function check(ok, text) {
        if (ok) {
            console.log('ok: ' + text);
        } else {
            console.log('FAIL: ' + text);
            failures++;
        }
    }

    width: 640
    height: 400
    visible: true

    // "in" is a word QML keeps for itself, so the filter's and the producer's
    // "in" are defined on them before anything is loaded.
    Component.onCompleted: {
        Object.defineProperty(filter, 'in', { value: 0 });
        Object.defineProperty(producer, 'in', { value: 0 });
        ui.active = true;
        vui.active = true;
    }

    QtObject {
        id: filter

        property bool isNew: true
        property int out: 49
        property int duration: 50
        property int animateIn: 0
        property int animateOut: 0
        property bool blockSignals: false
        property var presets: []
        property var values: ({})
        property var keys: ({})

        signal changed()
        signal propertyChanged(string name)
        signal inChanged()

        function set(name, value, position) {
            if (position === undefined || position < 0) {
                values[name] = value;
                delete keys[name];
            } else {
                if (!keys[name])
                    keys[name] = [];
                keys[name] = keys[name].filter(function(k) { return k[0] !== position; });
                keys[name].push([position, value]);
            }
        }
        function get(name) { return values[name] === undefined ? '' : String(values[name]); }
        function getDouble(name, position) {
            var k = keys[name];
            if (k && k.length > 0) {
                var best = k[0];
                for (var i = 0; i < k.length; i++)
                    if (k[i][0] === position)
                        best = k[i];
                return Number(best[1]);
            }
            return values[name] === undefined ? 0 : Number(values[name]);
        }
        function getRect(name, position) { return Qt.rect(0, 0, 0, 0); }
        function resetProperty(name) { delete values[name]; delete keys[name]; }
        function keyframeCount(name) { return keys[name] ? keys[name].length : 0; }
        function clearSimpleAnimation(name) { }
        function savePreset(parameters, name) { return 0; }
        function loadPresets() { }
        function deletePreset(name) { }
        function preset(name) { }
    }

    QtObject {
        id: producer

        property int position: 10
        property int out: 49
        property int duration: 50
    }

    QtObject {
        id: profile

        property int width: 320
        property int height: 180
    }

    QtObject {
        id: video

        property rect rect: Qt.rect(0, 0, 320, 180)
        property point offset: Qt.point(0, 0)
        property real zoom: 1
        property int grid: 0
        property bool snapToGrid: false
    }

    QtObject {
        id: application

        property int dialogModality: Qt.ApplicationModal
        function showStatusMessage(text) { }
    }

    QtObject {
        id: metadata

        property QtObject keyframes: QtObject {
            property bool enabled: true
        }
    }

    Loader {
        id: ui

        active: false
        width: 350
        height: 230
        source: 'ui.qml'
    }

    Loader {
        id: vui

        active: false
        x: 0
        y: 240
        width: 320
        height: 180
        source: 'vui.qml'
    }

    function runChecks() {
        check(ui.status === Loader.Ready, 'ui.qml loads');
        check(vui.status === Loader.Ready, 'vui.qml loads');
        // A new filter gets the filter's own defaults.
        var expected = {
            'Center X Fraction': 0.5, 'Center Y Fraction': 0.5, 'Linear Size': 0.02,
            'Mirroring': 0.625, 'Rotation': 0, 'Floating Center': 0
        };
        for (var name in expected)
            check(filter.values[name] === expected[name], 'ui.qml sets ' + name + ' to its default, '
                  + expected[name] + ' (got ' + filter.values[name] + ')');
        if (vui.status === Loader.Ready) {
            // A key on the centre, then the handle dragged to (80, 45):
            // a key at the playhead of 0.25, 0.25.
            filter.set('Center X Fraction', 0.5, 0);
            filter.set('Center Y Fraction', 0.5, 0);
            vui.item.setHandle();
            var handle = findItem(vui.item, 'centerHandle');
            check(handle !== null, 'vui.qml has the centre handle');
            handle.x = 80 - handle.width / 2;
            handle.y = 45 - handle.height / 2;
            vui.item.updateFilter();
            check(filter.getDouble('Center X Fraction', 10) === 0.25
                  && filter.getDouble('Center Y Fraction', 10) === 0.25
                  && filter.keyframeCount('Center X Fraction') === 2,
                  'dragging the handle keys the centre at the playhead');
        }
    }

    Timer {
        // After the components have run their Component.onCompleted.
        interval: 0
        running: ui.active && vui.active && ui.status !== Loader.Loading && vui.status !== Loader.Loading
        onTriggered: {
            try {
                runChecks();
            } catch (error) {
                check(false, 'the checks threw ' + error);
            } finally {
                console.log(failures === 0 ? 'harness: done' : 'harness: ' + failures + ' failed');
                Qt.quit();
            }
        }
    }
}
