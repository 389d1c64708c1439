// The preview page: shows what the server renders and edits the look. The
// page keeps the look (the settings file's form plus the current frame) and
// sends it whole with every request; values between keyframes come from the
// server, which interpolates with the renderer's own code.
//
// The token: the printed address carries it after "#", which the browser
// never sends anywhere. The page takes it from there, removes it from the
// address bar and sends it in a header with every request; pictures come as
// blobs of those requests. It is kept in this tab's session storage too, so
// that reloading the page keeps working: that storage belongs to this
// origin alone (port included), unlike a cookie, which the browser would
// send to every server on this host.
'use strict';

// The parameters' names, style names and ranges are the module's: the page
// asks its server for them (/api/parameters) and states none of its own.
const SETTLE_MS = 180;
const TOKEN_KEY = 'ornavel-preview-token';
const TOKEN = takeToken();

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

function takeToken() {
  const found = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (found) {
    history.replaceState(null, '', location.pathname + location.search);
    try { sessionStorage.setItem(TOKEN_KEY, found[1]); } catch (error) { /* kept in memory only */ }
    return found[1];
  }
  try { return sessionStorage.getItem(TOKEN_KEY) || ''; } catch (error) { return ''; }
}

function api(path, options = {}) {
  return fetch(path, { ...options, headers: { ...(options.headers || {}), 'X-Ornavel-Token': TOKEN }, credentials: 'omit' });
}

async function post(path, body) {
  return api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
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
function copyOf(value) { return JSON.parse(JSON.stringify(value)); }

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

// A field the user typed a refused value into keeps it, marked, until they
// type again there.
function showField(id, value) { if (!$(id).classList.contains('invalid')) $(id).value = value; }

function showValues() {
  const v = page.values;
  showField('center-x', v.center.x);
  showField('center-y', v.center.y);
  showField('size', v.size);
  $('size-slider').value = sizeToSlider(v.size);
  showField('rotation', v.rotation);
  $('rotation-slider').value = Math.max(-360, Math.min(360, v.rotation));
  $('floating').checked = v.floating;
  const style = styles()[v.mirroring - 1];
  for (const button of $('styles').children) button.classList.toggle('on', button.textContent === style);
  showField('shutter-angle', page.settings.shutterAngle);
  showField('shutter-phase', page.settings.shutterPhase);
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
      page.goodSettings = copyOf(body.settings);
      showPicture(await response.blob(), page.before ? 'before' : quality);
      $('status').textContent = `${page.before ? 'before' : quality} · frame ${body.frame} · ${Math.round(performance.now() - started)} ms`;
      if (!page.before) say('');
      if (page.playing) showFps();
    } else if (response.status === 400 && page.goodSettings) {
      // A value the renderer refuses leaves the look as it was last shown.
      say(`${await errorOf(response)}; the last good value stays`, true);
      page.settings = copyOf(page.goodSettings);
      page.selectedKey = null;
      await refreshValues();
      page.pending = page.pending || finalQuality();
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
    unmark('center-x');
    unmark('center-y');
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

function unmark(id) {
  const field = $(id);
  field.classList.remove('invalid');
  field.removeAttribute('aria-invalid');
  field.title = '';
}

// A typed number within the field's range goes into the look; anything else
// is refused in the field, marked with the range, and the look keeps the
// last good value.
function numberField(id, label, apply) {
  const field = $(id);
  field.addEventListener('change', () => {
    const value = Number(field.value);
    const low = field.min === '' ? -Infinity : Number(field.min);
    const high = field.max === '' ? Infinity : Number(field.max);
    const range = Number.isFinite(low) ? `${low} to ${high}` : 'a number';
    if (field.value.trim() === '' || !Number.isFinite(value) || value < low || value > high) {
      field.classList.add('invalid');
      field.setAttribute('aria-invalid', 'true');
      field.title = `${label}: ${range}`;
      say(`${label} must be ${range}; the last good value stays`, true);
      return;
    }
    unmark(id);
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
  numberField('center-x', 'Center x', (x) => setValue('center', { x, y: page.values.center.y }));
  numberField('center-y', 'Center y', (y) => setValue('center', { x: page.values.center.x, y }));
  numberField('size', 'Size', (size) => setValue('size', size));
  numberField('rotation', 'Rotation', (rotation) => setValue('rotation', rotation));
  numberField('shutter-angle', 'Shutter angle', (angle) => { page.settings.shutterAngle = angle; });
  numberField('shutter-phase', 'Shutter phase', (phase) => { page.settings.shutterPhase = phase; });
  for (const [slider, param, read] of [
    ['size-slider', 'size', (v) => sliderToSize(Number(v))],
    ['rotation-slider', 'rotation', (v) => Number(v)],
  ]) {
    $(slider).addEventListener('input', () => { unmark(param); setValue(param, read($(slider).value)); showValues(); changing(); });
    $(slider).addEventListener('change', () => { unmark(param); setValue(param, read($(slider).value)); showValues(); changed(); });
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
  $('render').addEventListener('click', openRenderForm);
  $('render-start').addEventListener('click', () => startRender(false));
  $('render-replace-yes').addEventListener('click', () => startRender(true));
  $('render-close').addEventListener('click', () => { $('render-form').hidden = true; });
  $('render-output').addEventListener('input', () => { $('render-replace').hidden = true; $('render-form').dataset.edited = 'true'; });
  $('render-cancel').addEventListener('click', cancelRender);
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

// A movie or sequence: the command that renders the clip (the frames the keys
// span, or all) to a file named after the input, and the one of this frame
// beside it; a still: the one of this frame.
async function copyCommand() {
  const response = await post('/api/command', look());
  if (!response.ok) { say(await errorOf(response), true); return; }
  const answer = await response.json();
  const command = answer.clip || answer.command;
  $('command').value = command;
  $('command').hidden = false;
  $('frame-command').hidden = !answer.clip;
  $('frame-command').value = answer.clip ? answer.command : '';
  try {
    await navigator.clipboard.writeText(command);
    say('Command copied');
  } catch (error) {
    $('command').select();
    say('Command below (the browser keeps the clipboard closed)');
  }
}

// ---- Render: the look to a file, by ornavel render on the server ---------------

// The name to write, beside the input by default, for the user to confirm.
async function openRenderForm() {
  const response = await post('/api/command', look());
  if (!response.ok) { say(await errorOf(response), true); return; }
  const answer = await response.json();
  if (!$('render-output').value || !$('render-form').dataset.edited) $('render-output').value = answer.output;
  $('render-replace').hidden = true;
  $('render-form').hidden = false;
  $('render-output').focus();
}

// What is shown, to the confirmed name; an existing file only with "Replace it".
async function startRender(overwrite) {
  const output = $('render-output').value;
  const response = await post('/api/export', { ...look(), output, overwrite });
  if (response.status === 409) {
    const answer = await response.json().catch(() => ({}));
    if (answer.exists) {
      $('render-exists').textContent = `${answer.error}.`;
      $('render-replace').hidden = false;
      return;
    }
    say(answer.error || response.statusText, true);
    return;
  }
  if (!response.ok) { say(await errorOf(response), true); return; }
  $('render-form').hidden = true;
  $('render-form').dataset.edited = '';
  say('');
  showRender(await response.json());
  watchRender();
}

async function cancelRender() {
  $('render-cancel').disabled = true;
  const response = await post('/api/export/cancel', {});
  if (!response.ok) say(await errorOf(response), true);
}

function clock(seconds) {
  const whole = Math.round(seconds);
  const text = `${Math.floor(whole / 60) % 60}:${String(whole % 60).padStart(2, '0')}`;
  return whole >= 3600 ? `${Math.floor(whole / 3600)}:${text.padStart(5, '0')}` : text;
}

function bytes(size) {
  if (size < 1024) return `${size} bytes`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = size / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit += 1; }
  return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

function showRender(status) {
  const box = $('render-progress');
  box.hidden = status.state === 'idle';
  box.dataset.state = status.state;
  $('render').disabled = status.state === 'running';
  $('render-cancel').hidden = status.state !== 'running';
  $('render-cancel').disabled = !!status.cancelling;
  $('render-bar').max = Math.max(1, status.total || 1);
  $('render-bar').value = status.done || 0;
  const text = $('render-text');
  text.classList.toggle('error', status.state === 'failed');
  if (status.state === 'running') {
    const rate = status.rate > 0 ? ` · ${status.rate.toFixed(1)} frames/s` : '';
    const left = status.secondsLeft !== null && status.done > 0 ? ` · ${clock(status.secondsLeft)} left` : '';
    text.textContent = `${status.cancelling ? 'Cancelling' : 'Rendering'} ${status.output}: ${status.done}/${status.total} frames${rate}${left}`;
  } else if (status.state === 'done') {
    text.textContent = `Wrote ${status.output} (${bytes(status.size)}, ${status.total} ${status.total === 1 ? 'frame' : 'frames'} in ${clock(status.seconds)})`;
  } else if (status.state === 'cancelled') {
    text.textContent = `Cancelled; nothing of ${status.output} is left`;
  } else if (status.state === 'failed') {
    text.textContent = `The render failed: ${status.error}`;
  }
}

// The server's progress, four times a second while the render runs.
async function watchRender() {
  if (page.watchingRender) return;
  page.watchingRender = true;
  try {
    for (;;) {
      const response = await api('/api/export');
      if (!response.ok) { say(await errorOf(response), true); break; }
      const status = await response.json();
      showRender(status);
      if (status.state !== 'running') break;
      await new Promise((done) => setTimeout(done, 250));
    }
  } catch (error) {
    say('the preview server does not answer', true);
  }
  page.watchingRender = false;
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
  if (!TOKEN) { say('Open the address that ornavel preview printed, with its #token=…', true); return; }
  const response = await api('/api/session');
  if (!response.ok) { say(await errorOf(response), true); return; }
  page.session = await response.json();
  const params = await api('/api/parameters');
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
  page.goodSettings = copyOf(page.settings);
  changed();
  watchRender(); // a render another page started shows here too
}

start();
