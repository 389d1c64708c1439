// The preview page: shows what the server renders and edits the look. The
// page keeps the look (the settings file's form plus the current frame) and
// sends it whole with every request; values between keyframes come from the
// server, which interpolates with the renderer's own code.
'use strict';

// The parameters' names, style names and ranges are the module's: the page
// asks its server for them (/api/parameters) and states none of its own.
const SETTLE_MS = 180;

const $ = (id) => document.getElementById(id);
const page = {
  session: null,
  params: null, // by settings member: the module's name, default, range, choices

  settings: null,
  frame: 0,
  values: null,
  view: 'fit',
  before: false,
  client: makeClientName(),
  seq: 0,
  inFlight: false,
  pending: null,
  settleTimer: null,
  playing: false,
  shown: [],
  selectedKey: null,
  valuesAsked: 0,
  pictureUrl: null,
};

function makeClientName() {
  if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
  return 'page-' + Math.random().toString(36).slice(2);
}

async function post(path, body) {
  return fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

async function get(path) {
  return fetch(path);
}

function paramName(param) { return page.params[param].name; }
function styles() { return page.params.mirroring.choices; }
function isPoint(param) { return page.params[param].form === 'point'; }
// The parameters that take keyframes.
function keyed() { return Object.keys(page.params).filter((param) => page.params[param].animated); }

async function errorOf(response) {
  try { return (await response.json()).error || response.statusText; } catch (e) { return response.statusText; }
}

function say(text, isError) {
  const message = $('message');
  message.textContent = text;
  message.classList.toggle('error', !!isError);
}

function look() { return { settings: page.settings, frame: page.frame }; }

// ---- Values, keys and tracks ------------------------------------------------

function isKeyed(param) { return Array.isArray(page.settings[param]); }

function keyEntry(param, frame, value) {
  return isPoint(param) ? { frame, x: value.x, y: value.y } : { frame, value };
}

function keyValue(param, key) { return isPoint(param) ? { x: key.x, y: key.y } : key.value; }

function putKey(param, frame, value) {
  const keys = page.settings[param];
  const entry = keyEntry(param, frame, value);
  const at = keys.findIndex((key) => key.frame === frame);
  if (at >= 0) keys[at] = entry; else keys.push(entry);
  keys.sort((a, b) => a.frame - b.frame);
}

// A new value typed or dragged: on a keyed parameter it becomes a key at this
// frame, as a host's animated parameter does; otherwise the constant.
function setValue(param, value) {
  if (isKeyed(param)) putKey(param, page.frame, value); else page.settings[param] = value;
  page.values[param] = value;
}

function setKeyHere(param) {
  const value = page.values[param];
  if (!isKeyed(param)) page.settings[param] = [];
  putKey(param, page.frame, value);
  afterKeysChanged();
}

async function refreshValues() {
  const asked = ++page.valuesAsked;
  const response = await post('/api/values', look());
  if (!response.ok) { say(await errorOf(response), true); return; }
  const values = await response.json();
  if (asked !== page.valuesAsked) return; // a later question is on its way
  page.values = values;
  showValues();
}

// ---- Showing the look ---------------------------------------------------------

// The size slider runs over the module's valid range on a log scale, in steps
// of the slider's precision.
function sizeRange() { return page.params.size.validRange; }
function sizeToSlider(size) {
  const [low, high] = sizeRange();
  const clamped = Math.min(high, Math.max(low, size));
  return Math.round((1000 * Math.log10(clamped / low)) / Math.log10(high / low));
}
function sliderToSize(position) {
  const [low, high] = sizeRange();
  const step = Math.pow(10, page.params.size.precision);
  return Math.round(step * low * Math.pow(10, (Math.log10(high / low) * position) / 1000)) / step;
}

function showValues() {
  const v = page.values;
  $('center-x').value = v.center.x;
  $('center-y').value = v.center.y;
  $('size').value = v.size;
  $('size-slider').value = sizeToSlider(v.size);
  $('rotation').value = v.rotation;
  $('rotation-slider').value = Math.max(-360, Math.min(360, v.rotation));
  $('floating').checked = v.floating;
  const style = styles()[v.mirroring - 1];
  for (const button of $('styles').children) button.classList.toggle('on', button.textContent === style);
  $('shutter-angle').value = page.settings.shutterAngle;
  $('shutter-phase').value = page.settings.shutterPhase;
  $('depth').value = page.settings.depth;
  $('frame').value = page.frame;
  $('frame-number').textContent = page.frame;
  showKeys();
}

function showKeys() {
  const marks = $('key-marks');
  marks.replaceChildren();
  const first = page.session.firstFrame;
  const span = Math.max(1, page.session.lastFrame - first);
  for (const param of keyed()) {
    const keyed = isKeyed(param);
    const here = keyed && page.settings[param].some((key) => key.frame === page.frame);
    document.querySelector(`.key[data-param="${param}"]`).classList.toggle('keyed', here);
    if (!keyed) continue;
    for (const key of page.settings[param]) {
      const mark = document.createElement('button');
      mark.type = 'button';
      mark.className = `mark ${param}`;
      mark.dataset.param = param;
      mark.dataset.frame = key.frame;
      mark.title = `${paramName(param)} key at frame ${key.frame}`;
      mark.style.left = `${(100 * Math.max(0, Math.min(key.frame - first, span))) / span}%`;
      const selected = page.selectedKey;
      if (selected && selected.param === param && selected.frame === key.frame) mark.classList.add('selected');
      mark.addEventListener('click', () => selectKey(param, key.frame));
      marks.appendChild(mark);
    }
  }
  const selected = page.selectedKey;
  $('key-editor').hidden = !selected;
  if (selected) {
    $('key-name').textContent = `${paramName(selected.param)} key at frame ${selected.frame}`;
    $('key-frame').value = selected.frame;
  }
}

function layoutPicture() {
  const picture = $('picture');
  const { width, height } = page.session.input;
  let scale = 1;
  if (page.view === 'fit') {
    const stage = $('stage');
    scale = Math.min(stage.clientWidth / width, stage.clientHeight / height);
  }
  picture.style.width = `${width * scale}px`;
  picture.style.height = `${height * scale}px`;
}

function showPicture(blob, kind) {
  const picture = $('picture');
  const url = URL.createObjectURL(blob);
  picture.src = url;
  picture.dataset.kind = kind;
  picture.dataset.frame = page.frame;
  picture.classList.toggle('draft', kind === 'draft');
  if (page.pictureUrl) URL.revokeObjectURL(page.pictureUrl);
  page.pictureUrl = url;
}

function showFps() {
  const now = performance.now();
  page.shown = page.shown.filter((t) => now - t < 1000);
  page.shown.push(now);
  $('fps').textContent = page.playing ? `${page.shown.length} frames/s` : '';
}

// ---- Rendering: the newest state only ------------------------------------------

function finalQuality() { return page.view === 'exact' ? 'exact' : 'full'; }

// Asks for a picture of the look as it is now. A request waiting to be sent is
// replaced, never queued behind; one on its way is answered and then the
// newest state is sent.
function requestRender(quality) {
  page.pending = quality;
  markBusy();
  pump();
}

function settleSoon() {
  clearTimeout(page.settleTimer);
  page.settleTimer = setTimeout(() => { page.settleTimer = null; requestRender(finalQuality()); }, SETTLE_MS);
  markBusy();
}

function markBusy() {
  const idle = !page.inFlight && page.pending === null && page.settleTimer === null;
  document.body.dataset.idle = idle ? 'true' : 'false';
}

async function pump() {
  if (page.inFlight || page.pending === null) return;
  const quality = page.pending;
  page.pending = null;
  page.inFlight = true;
  markBusy();
  const started = performance.now();
  try {
    const body = { ...look(), client: page.client, seq: ++page.seq, quality };
    const response = await post(page.before ? '/api/input' : '/api/render', body);
    if (response.ok) {
      showPicture(await response.blob(), page.before ? 'before' : quality);
      $('status').textContent = `${page.before ? 'before' : quality} · frame ${body.frame} · ${Math.round(performance.now() - started)} ms`;
      if (!page.before) say('');
      if (page.playing) showFps();
    } else if (response.status !== 409) {
      say(await errorOf(response), true);
      page.playing = false;
    }
  } catch (error) {
    say('the preview server does not answer', true);
    page.playing = false;
  }
  page.inFlight = false;
  if (page.playing && page.pending === null) nextPlayFrame();
  markBusy();
  pump();
}

// ---- Editing ------------------------------------------------------------------

// A change while the user still moves something: a draft now, the full frame
// once they stop.
function changing() { showKeys(); requestRender('draft'); settleSoon(); }
// A change that is complete: the full frame at once.
function changed() { showKeys(); clearTimeout(page.settleTimer); page.settleTimer = null; requestRender(finalQuality()); }

function afterKeysChanged() { refreshValues().then(changed); }

function goToFrame(frame) {
  page.frame = Math.max(page.session.firstFrame, Math.min(page.session.lastFrame, frame));
  $('frame').value = page.frame;
  $('frame-number').textContent = page.frame;
  refreshValues();
  changed();
}

function nextPlayFrame() {
  page.frame = page.frame >= page.session.lastFrame ? page.session.firstFrame : page.frame + 1;
  $('frame').value = page.frame;
  $('frame-number').textContent = page.frame;
  refreshValues();
  page.pending = 'full';
}

function selectKey(param, frame) {
  page.selectedKey = { param, frame };
  showKeys();
}

function moveSelectedKey() {
  const selected = page.selectedKey;
  const typed = $('key-frame').value;
  const target = Number(typed);
  // Key frames are the renderer's 32-bit frame numbers; an empty field is
  // no frame (Number would read it as 0).
  if (!selected || typed.trim() === '' || !Number.isInteger(target) || target < 0 || target > 2147483647) {
    say('a key moves to a whole frame from 0 to 2147483647', true);
    return;
  }
  const keys = page.settings[selected.param];
  if (target !== selected.frame && keys.some((key) => key.frame === target)) {
    say(`${paramName(selected.param)} already has a key at frame ${target}`, true);
    return;
  }
  keys.find((key) => key.frame === selected.frame).frame = target;
  keys.sort((a, b) => a.frame - b.frame);
  page.selectedKey = { param: selected.param, frame: target };
  afterKeysChanged();
}

function deleteSelectedKey() {
  const selected = page.selectedKey;
  if (!selected) return;
  const keys = page.settings[selected.param];
  const at = keys.findIndex((key) => key.frame === selected.frame);
  const removed = keys.splice(at, 1)[0];
  // Without keys the parameter keeps the last key's value as its constant.
  if (keys.length === 0) page.settings[selected.param] = keyValue(selected.param, removed);
  page.selectedKey = null;
  afterKeysChanged();
}

function pointOnPicture(event) {
  const rect = $('picture').getBoundingClientRect();
  const { width, height } = page.session.input;
  return {
    x: Math.round(((event.clientX - rect.left) / rect.width) * width),
    y: Math.round(((event.clientY - rect.top) / rect.height) * height),
  };
}

function wireCenterDrag() {
  const picture = $('picture');
  let dragging = false;
  picture.addEventListener('pointerdown', (event) => {
    dragging = true;
    picture.setPointerCapture(event.pointerId);
    setValue('center', pointOnPicture(event));
    showValues();
    changing();
  });
  picture.addEventListener('pointermove', (event) => {
    if (!dragging) return;
    setValue('center', pointOnPicture(event));
    showValues();
    changing();
  });
  const stop = () => { if (dragging) { dragging = false; changed(); } };
  picture.addEventListener('pointerup', stop);
  picture.addEventListener('pointercancel', stop);
}

function numberField(id, apply) {
  $(id).addEventListener('change', () => {
    const value = Number($(id).value);
    if ($(id).value === '' || !Number.isFinite(value)) { say('type a number', true); return; }
    apply(value);
    showValues();
    changed();
  });
}

function wireControls() {
  const [low, high] = sizeRange();
  $('size').min = low;
  $('size').max = high;
  $('size').step = Math.pow(10, -page.params.size.precision);
  for (const name of styles()) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = name;
    button.addEventListener('click', () => {
      page.settings.mirroring = name;
      page.values.mirroring = styles().indexOf(name) + 1;
      showValues();
      changed();
    });
    $('styles').appendChild(button);
  }
  numberField('center-x', (x) => setValue('center', { x, y: page.values.center.y }));
  numberField('center-y', (y) => setValue('center', { x: page.values.center.x, y }));
  numberField('size', (size) => setValue('size', size));
  numberField('rotation', (rotation) => setValue('rotation', rotation));
  numberField('shutter-angle', (angle) => { page.settings.shutterAngle = angle; });
  numberField('shutter-phase', (phase) => { page.settings.shutterPhase = phase; });
  for (const [slider, param, read] of [
    ['size-slider', 'size', (v) => sliderToSize(Number(v))],
    ['rotation-slider', 'rotation', (v) => Number(v)],
  ]) {
    $(slider).addEventListener('input', () => { setValue(param, read($(slider).value)); showValues(); changing(); });
    $(slider).addEventListener('change', () => { setValue(param, read($(slider).value)); showValues(); changed(); });
  }
  $('floating').addEventListener('change', () => {
    page.settings.floating = $('floating').checked;
    page.values.floating = page.settings.floating;
    changed();
  });
  $('depth').addEventListener('change', () => { page.settings.depth = $('depth').value; changed(); });
  for (const button of document.querySelectorAll('.key')) {
    button.addEventListener('click', () => setKeyHere(button.dataset.param));
  }
  $('frame').addEventListener('input', () => goToFrame(Number($('frame').value)));
  $('step-back').addEventListener('click', () => goToFrame(page.frame - 1));
  $('step-forward').addEventListener('click', () => goToFrame(page.frame + 1));
  $('play').addEventListener('click', () => {
    page.playing = !page.playing;
    page.shown = [];
    $('play').textContent = page.playing ? 'Stop' : 'Play';
    $('fps').textContent = '';
    if (page.playing && !page.inFlight) { nextPlayFrame(); pump(); }
  });
  $('key-move').addEventListener('click', moveSelectedKey);
  $('key-delete').addEventListener('click', deleteSelectedKey);
  $('view-fit').addEventListener('click', () => setView('fit'));
  $('view-exact').addEventListener('click', () => setView('exact'));
  $('show-after').addEventListener('click', () => setBefore(false));
  $('show-before').addEventListener('click', () => setBefore(true));
  $('copy-command').addEventListener('click', copyCommand);
  $('save-settings').addEventListener('click', saveSettings);
  window.addEventListener('resize', layoutPicture);
  wireCenterDrag();
}

function setView(view) {
  page.view = view;
  $('stage').className = view;
  $('view-fit').classList.toggle('on', view === 'fit');
  $('view-exact').classList.toggle('on', view === 'exact');
  layoutPicture();
  changed();
}

function setBefore(before) {
  page.before = before;
  $('show-after').classList.toggle('on', !before);
  $('show-before').classList.toggle('on', before);
  changed();
}

async function copyCommand() {
  const response = await post('/api/command', look());
  if (!response.ok) { say(await errorOf(response), true); return; }
  const { command } = await response.json();
  $('command').value = command;
  try {
    await navigator.clipboard.writeText(command);
    say('Command copied');
  } catch (error) {
    $('command').select();
    say('Command below (the browser keeps the clipboard closed)');
  }
}

async function saveSettings() {
  const response = await post('/api/save', look());
  if (!response.ok) { say(await errorOf(response), true); return; }
  const answer = await response.json();
  if (answer.saved) { say(`Saved to ${answer.saved}`); return; }
  const blob = new Blob([JSON.stringify(answer.download, null, 2) + '\n'], { type: 'application/json' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'ornavel-settings.json';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  say('Settings downloaded');
}

async function start() {
  markBusy();
  const response = await get('/api/session');
  if (!response.ok) { say(await errorOf(response), true); return; }
  page.session = await response.json();
  const params = await get('/api/parameters');
  if (!params.ok) { say(await errorOf(params), true); return; }
  page.params = await params.json();
  page.settings = page.session.state.settings;
  page.frame = Math.max(page.session.firstFrame, Math.min(page.session.state.frame, page.session.lastFrame));
  const { input } = page.session;
  $('input-name').textContent = `${input.name} · ${input.width}×${input.height} · ${input.depth === "float" ? "float" : input.depth + "-bit"}`;
  $('frame').min = page.session.firstFrame;
  $('frame').max = page.session.lastFrame;
  $('save-settings').title = page.session.settingsFile ? `Writes ${page.session.settingsFile}` : 'Downloads a settings file';
  wireControls();
  layoutPicture();
  await refreshValues();
  changed();
}

start();
