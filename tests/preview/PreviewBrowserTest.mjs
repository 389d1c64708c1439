// The preview page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. It starts `ornavel preview` on 127.0.0.1 with a settings
// file in a scratch folder, works the page as a user does, and checks that
// the page's 1:1 picture is byte for byte the PNG that `ornavel render`
// writes with the copied command and with the saved settings. The token:
// another server on 127.0.0.1 that the same browser visits never sees it,
// and no cookie opens the API. A second preview on the same port fails
// naming it; the page is answered while 100 slow clients trickle their
// headers. Render, on an image sequence: with an ffmpeg on the server's
// PATH that takes a few frames and then no more (so the render waits
// mid-way for certain), Cancel leaves nothing behind; with the real ffmpeg,
// a finished render is byte for byte what the copied clip command writes. Everything it starts listens on 127.0.0.1 only and is
// stopped by its process id whatever happens; it gives up after a bounded
// time.
//
//   node PreviewBrowserTest.mjs --ornavel BIN --chromium PATH [--screenshot PNG]
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TIME_LIMIT_MS = 130000;
const SLOW_CLIENTS = 100;
const SLOW_LINE_MS = 3000;
const SLOW_LINES = 5; // so the slow clients are done after 15 s at the earliest
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
const ornavel = args.ornavel;
const chromium = args.chromium || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ornavel-preview-'));
const settingsPath = path.join(scratch, 'look.json');

let server = null;
let browser = null;
const others = []; // the other processes and servers it started
const slowSockets = [];

function step(text) { console.log(`preview test: ${text}`); }

// `ornavel preview ARGS`; resolves with the printed address. The process is
// kept in `others` (or `server` for the first) to be stopped at the end.
function startPreview(extra, keep, env = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(ornavel, ['preview', ...extra], { stdio: ['ignore', 'pipe', 'pipe'], cwd: scratch, env });
    keep(child);
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      const found = out.match(/^open (http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+)$/m);
      if (found) resolve(found[1]);
    });
    child.stderr.on('data', (data) => process.stderr.write(data));
    child.on('exit', (code, signal) => reject(new Error(`ornavel preview ended early (${code ?? signal}): ${out}`)));
  });
}

function startServer() {
  return startPreview(['--settings', settingsPath, '--last-frame', '23'], (child) => { server = child; });
}

// A plain server on another port of 127.0.0.1, as another user's service
// or a dev server would be: it notes the headers of every request.
function startSpy() {
  return new Promise((resolve) => {
    const seen = [];
    const spy = http.createServer((request, response) => {
      seen.push({ url: request.url, headers: request.headers });
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>another server</title><img src="/pixel.png">');
    });
    others.push({ close: () => spy.close() });
    spy.listen(0, '127.0.0.1', () => resolve({ port: spy.address().port, seen }));
  });
}

// What a request with these headers gets, straight from node.
function statusOf(url, headers) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => { response.resume(); resolve(response.statusCode); }).on('error', reject);
  });
}

// A second preview on a taken port: it must end at once, non-zero, naming
// the port; one still running after 20 s has taken it.
function secondOnPort(port) {
  return new Promise((resolve) => {
    const child = spawn(ornavel, ['preview', '--port', String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
    others.push(child);
    let said = '';
    child.stdout.on('data', (data) => { said += data; });
    child.stderr.on('data', (data) => { said += data; });
    const limit = setTimeout(() => child.kill('SIGKILL'), 20000);
    child.on('exit', (code, signal) => { clearTimeout(limit); resolve({ code, signal, said }); });
  });
}

// Slow clients: each opens a connection and sends its request line, then
// one header line every SLOW_LINE_MS, SLOW_LINES in all, and never ends its
// headers. Resolves once all are connected and have sent their first line.
function startSlowClients(port) {
  let connected = 0;
  return new Promise((resolve, reject) => {
    for (let i = 0; i < SLOW_CLIENTS; ++i) {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.write(`GET /api/session HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`);
        let lines = 0;
        const next = setInterval(() => {
          if (++lines > SLOW_LINES || socket.destroyed) { clearInterval(next); return; }
          socket.write(`X-Slow-${lines}: ${i}\r\n`);
        }, SLOW_LINE_MS);
        socket.on('close', () => clearInterval(next));
        if (++connected === SLOW_CLIENTS) resolve();
      });
      socket.on('error', () => {}); // the server may drop them: that is its right
      slowSockets.push(socket);
    }
    setTimeout(() => reject(new Error('the slow clients could not connect')), 20000);
  });
}

async function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${fs.mkdtempSync(path.join(scratch, 'profile-'))}`],
    defaultViewport: { width: 1280, height: 760 },
  });
}

async function waitIdle(page, kind) {
  await page.waitForFunction(
    (wanted) => document.body.dataset.idle === 'true' && (!wanted || document.getElementById('picture').dataset.kind === wanted),
    { timeout: 20000, polling: 50 },
    kind,
  );
}

async function field(page, id) { return page.$eval(`#${id}`, (element) => element.value); }

async function typeInto(page, id, text) {
  await page.$eval(`#${id}`, (element, value) => {
    element.value = value;
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }, text);
}

async function setFrameSlider(page, frame) {
  await page.$eval('#frame', (element, value) => {
    element.value = value;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  }, String(frame));
}

async function pictureBytes(page) {
  const base64 = await page.$eval('#picture', async (picture) => {
    const bytes = new Uint8Array(await (await fetch(picture.src)).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function renderToFile(command, output) {
  // The copied command as a user pastes it into a shell, with this build's
  // ornavel first on the PATH.
  const env = { ...process.env, PATH: `${path.dirname(ornavel)}:${process.env.PATH}` };
  execFileSync('bash', ['-c', command.replace(' -o out.png ', ` -o ${output} `)], { cwd: scratch, env, stdio: 'inherit' });
  return fs.readFileSync(path.resolve(scratch, output));
}

async function run() {
  const address = await startServer();
  const origin = new URL(address).origin;
  step(`server at ${origin}`);
  browser = await launch();
  await browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  await page.goto(address);
  await waitIdle(page, 'full');
  assert.equal(new URL(page.url()).hash, '', 'the token leaves the address bar');
  assert.deepEqual(await page.cookies(), [], 'no cookies');
  assert.equal(await field(page, 'center-x'), '960');
  // Every kind of picture the page shows, in order.
  await page.evaluate(() => {
    window.shownKinds = [];
    new MutationObserver(() => window.shownKinds.push(document.getElementById('picture').dataset.kind))
      .observe(document.getElementById('picture'), { attributes: true, attributeFilter: ['src'] });
  });

  step('drag the centre');
  const box = await (await page.$('#picture')).boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await page.mouse.down();
  for (let i = 1; i <= 12; ++i) {
    await page.mouse.move(box.x + box.width * (0.5 - 0.015 * i), box.y + box.height * (0.5 - 0.01 * i));
    await new Promise((done) => setTimeout(done, 40));
  }
  await page.mouse.up();
  await waitIdle(page, 'full');
  const kinds = await page.evaluate(() => window.shownKinds);
  assert.ok(kinds.includes('draft'), `drafts while dragging: ${kinds}`);
  assert.equal(kinds.at(-1), 'full');
  const centerX = Number(await field(page, 'center-x'));
  assert.ok(centerX > 600 && centerX < 800, `center x after the drag: ${centerX}`);

  step('size slider, a style, Floating Center');
  await page.focus('#size-slider');
  for (let i = 0; i < 40; ++i) await page.keyboard.press('ArrowRight');
  await waitIdle(page, 'full');
  const size = Number(await field(page, 'size'));
  assert.ok(size > 20 && size < 30, `size after the slider: ${size}`);
  const fishHead = (await page.$$('#styles button'))[2];
  await fishHead.click();
  await waitIdle(page, 'full');
  assert.equal(await page.$eval('#styles button.on', (b) => b.textContent), 'Fish Head');

  step('two rotation keys');
  await typeInto(page, 'rotation', '10');
  await page.click('.key[data-param="rotation"]');
  await setFrameSlider(page, 20);
  await waitIdle(page, 'full');
  await typeInto(page, 'rotation', '90');
  await page.click('.key[data-param="rotation"]');
  await waitIdle(page, 'full');
  assert.equal((await page.$$('.mark.rotation')).length, 2);

  step('step frames');
  for (let i = 0; i < 5; ++i) await page.click('#step-back');
  await waitIdle(page, 'full');
  assert.equal(await page.$eval('#frame-number', (e) => e.textContent), '15');
  // 10 + (90 - 10) * (15 - 0) / (20 - 0), as the host interpolates.
  await page.waitForFunction(() => document.getElementById('rotation').value === '70');

  step('copy the command, save the settings');
  await page.click('#copy-command');
  await page.waitForFunction(() => document.getElementById('command').value.startsWith('ornavel render'));
  const command = await field(page, 'command');
  step(command);
  assert.match(command, /--rotation '0:10 20:90'/);
  assert.match(command, /--mirroring 'Fish Head'/);
  assert.match(command, /--frame 15 /);
  const clipboard = await page.evaluate(() => navigator.clipboard.readText().catch(() => null));
  if (clipboard !== null) assert.equal(clipboard, command);
  await page.click('#save-settings');
  await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Saved'));
  const saved = JSON.parse(fs.readFileSync(settingsPath, 'utf8'));
  assert.equal(saved.version, 1);
  assert.equal(saved.rotation.length, 2);

  step('the 1:1 picture against ornavel render');
  await page.click('#view-exact');
  await waitIdle(page, 'exact');
  const shown = await pictureBytes(page);
  assert.equal(shown.subarray(1, 4).toString(), 'PNG');
  assert.ok(shown.equals(renderToFile(command, 'from-command.png')), 'the copied command renders the page picture');
  const fromSettings = renderToFile(`ornavel render -o out.png --settings ${settingsPath} --frame 15`, 'from-settings.png');
  assert.ok(shown.equals(fromSettings), 'the saved settings render the page picture');

  step('another server on 127.0.0.1, visited by the same browser, never sees the token');
  const spy = await startSpy();
  const token = new URL(address).hash.replace('#token=', '');
  const visit = await browser.newPage();
  for (const host of ['127.0.0.1', 'localhost']) {
    await visit.goto(`http://${host}:${spy.port}/`);
    await visit.waitForFunction(() => document.images[0] && document.images[0].complete);
  }
  await visit.close();
  assert.ok(spy.seen.length >= 4, `the other server got ${spy.seen.length} requests`);
  for (const request of spy.seen) {
    assert.ok(!JSON.stringify(request).includes(token), `the token reached the other server: ${JSON.stringify(request)}`);
    assert.equal(request.headers.cookie, undefined, 'no cookie reaches the other server');
  }
  // Whatever cookies the page has (none), with the token's as one more, open no API.
  const cookies = (await page.cookies()).map((cookie) => `${cookie.name}=${cookie.value}`);
  const port = new URL(origin).port;
  const cookie = [...cookies, `ornavel_preview_${port}=${token}`, `token=${token}`].join('; ');
  assert.equal(await statusOf(`${origin}/api/session`, { Cookie: cookie }), 403);
  assert.equal(await statusOf(`${origin}/api/session`, { 'X-Ornavel-Token': token }), 200);

  step('a second preview on the same port fails, naming it');
  const taken = await secondOnPort(port);
  assert.notEqual(taken.code, 0, `the second preview: ${JSON.stringify(taken)}`);
  assert.equal(taken.signal, null, 'the second preview ended by itself');
  assert.match(taken.said, new RegExp(`port ${port}\\b`));

  step('a second page, and the browser closed and opened again');
  const second = await browser.newPage();
  await second.goto(address);
  await waitIdle(second, 'full');
  assert.equal(await second.$eval('#frame-number', (e) => e.textContent), '15');
  assert.equal(await field(second, 'rotation'), '70');
  await page.bringToFront();
  await page.click('#view-fit');
  await waitIdle(page, 'full');
  await browser.close();
  browser = await launch();
  const reopened = await browser.newPage();
  await reopened.goto(address);
  await waitIdle(reopened, 'full');
  assert.equal(await field(reopened, 'rotation'), '70');

  step('Size 5000 is refused in its field; the look keeps its size');
  const sizeBefore = await field(reopened, 'size');
  await typeInto(reopened, 'size', '5000');
  await reopened.waitForFunction(() => document.getElementById('message').textContent.includes('1 to 1000'));
  assert.ok(await reopened.$eval('#size', (e) => e.classList.contains('invalid') && e.getAttribute('aria-invalid') === 'true'));
  assert.equal(await field(reopened, 'size'), '5000', 'the typed value stays in the field, marked');
  await reopened.click('#copy-command');
  await reopened.waitForFunction((size) => document.getElementById('command').value.includes(`--size ${size} `), {}, sizeBefore);
  await typeInto(reopened, 'size', '30');
  await waitIdle(reopened, 'full');
  assert.ok(!(await reopened.$eval('#size', (e) => e.classList.contains('invalid'))));
  // A look the renderer refuses however it got there: the page goes back to
  // the last good one and goes on.
  await reopened.evaluate(() => { page.settings.size = 5000; changed(); });
  await reopened.waitForFunction(() => document.getElementById('message').textContent.includes('the last good value stays'));
  await waitIdle(reopened, 'full');
  assert.equal(await reopened.evaluate(() => page.settings.size), 30);
  assert.equal(await field(reopened, 'size'), '30');

  step(`${SLOW_CLIENTS} slow clients, and the page still answers`);
  // Past the server's keep-alive time (1 s) the page's connections are
  // closed, so its next request needs a thread of its own: waiting longer
  // only makes this stricter.
  await new Promise((done) => setTimeout(done, 1500));
  const slowStart = performance.now();
  await startSlowClients(Number(port));
  const asked = performance.now();
  await (await reopened.$$('#styles button'))[4].click();
  await waitIdle(reopened, 'full');
  const answered = performance.now();
  step(`answered in ${Math.round(answered - asked)} ms with ${SLOW_CLIENTS} slow clients connected`);
  // Before the slow clients could have finished: a server that waits for
  // them answers only after they are done.
  assert.ok(answered - slowStart < SLOW_LINE_MS * SLOW_LINES, 'the page was answered while the slow clients trickled');
  for (const socket of slowSockets) socket.destroy();

  step('move a key, delete it, play');
  await reopened.click('.mark.rotation[data-frame="20"]');
  // Past the renderer's frame numbers, or with the field emptied, the key stays.
  for (const typed of ['3000000000', '']) {
    await reopened.evaluate(() => { document.getElementById('message').textContent = ''; });
    await reopened.$eval('#key-frame', (element, value) => { element.value = value; }, typed);
    await reopened.click('#key-move');
    await reopened.waitForFunction(() => document.getElementById('message').textContent.includes('from 0 to 2147483647'));
    assert.equal(await reopened.$$eval('.mark.rotation', (marks) => marks.map((mark) => mark.dataset.frame).join(' ')), '0 20');
  }
  await reopened.$eval('#key-frame', (element) => { element.value = '22'; });
  await reopened.click('#key-move');
  await reopened.waitForFunction(() => document.querySelector('.mark.rotation[data-frame="22"]') !== null);
  // va + (vb - va) * ((f - fa) / (fb - fa)), as the host interpolates.
  await reopened.waitForFunction(() => Number(document.getElementById('rotation').value) === 10 + 80 * (15 / 22));
  await reopened.click('#key-delete');
  await reopened.waitForFunction(() => document.querySelectorAll('.mark.rotation').length === 1);
  await reopened.waitForFunction(() => document.getElementById('rotation').value === '10');
  await waitIdle(reopened, 'full');
  await reopened.click('#play');
  await reopened.waitForFunction(() => /\d+ frames\/s/.test(document.getElementById('fps').textContent), { polling: 50 });
  await reopened.click('#play');
  await waitIdle(reopened, 'full');
  assert.deepEqual(failures, [], 'no errors on the page');

  await renderFromThePage();
  await browser.close();
  browser = null;

  step('Ctrl-C stops the server');
  const ended = new Promise((resolve) => server.on('exit', (code, signal) => resolve({ code, signal })));
  server.removeAllListeners('exit');
  const stopping = new Promise((resolve) => server.once('exit', (code, signal) => resolve({ code, signal })));
  server.kill('SIGINT');
  const result = await Promise.race([stopping, ended]);
  assert.deepEqual(result, { code: 0, signal: null });
  server = null;
}

// The ffmpeg of the Render server: until the gate file exists it takes the
// first frames the render sends (about three of these) and then reads no
// more, holding the pipe open, so the render waits there until cancelled;
// after, it is the real ffmpeg with the same arguments.
function gatedFfmpeg(folder, gate, bytes) {
  const real = execFileSync('bash', ['-c', 'command -v ffmpeg']).toString().trim();
  fs.mkdirSync(folder);
  const script = path.join(folder, 'ffmpeg');
  fs.writeFileSync(script, `#!/bin/sh\nif [ -e '${gate}' ]; then exec '${real}' "$@"; fi\nhead -c ${bytes} >/dev/null\nexec sleep 600\n`);
  fs.chmodSync(script, 0o755);
  return folder;
}

// Render… with this name typed over the one offered.
async function renderTo(page, output, open = true) {
  if (open) {
    await page.click('#render');
    await page.waitForFunction(() => !document.getElementById('render-form').hidden);
  }
  await page.$eval('#render-output', (element, value) => { element.value = value; element.dispatchEvent(new Event('input')); }, output);
  await page.click('#render-start');
}

async function renderFromThePage() {
  step('Render: a sequence, Cancel, and the finished clip against the copied command');
  const frames = path.join(scratch, 'frames');
  const out = path.join(scratch, 'renders');
  const gate = path.join(scratch, 'gate');
  fs.mkdirSync(frames);
  fs.mkdirSync(out);
  // 480 x 270: 12 frames are 4.7 MB as 8-bit RGB, 6.2 MB as RGBA.
  execFileSync(ornavel, ['render', '--frames', '0-11', '--downsample', '4', '--quiet', '-o', path.join(frames, 'take_%04d.png')]);
  const bin = gatedFfmpeg(path.join(scratch, 'bin'), gate, 3 * 480 * 270 * 4);
  const env = { ...process.env, PATH: `${bin}:${process.env.PATH}` };
  const address = await startPreview(['-i', 'frames/take_%04d.png'], (child) => others.push(child), env);
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  await page.goto(address);
  await waitIdle(page, 'full');

  await page.click('#render');
  await page.waitForFunction(() => !document.getElementById('render-form').hidden);
  assert.equal(await field(page, 'render-output'), 'frames/take-ornavel.mp4', 'named after the input, beside it');
  await renderTo(page, path.join(out, 'cancelled.mp4'), false);
  await page.waitForFunction(() => {
    const bar = document.getElementById('render-bar');
    return bar.max === 12 && bar.value >= 2 && / left/.test(document.getElementById('render-text').textContent);
  }, { timeout: 30000 });
  if (args.screenshot) {
    await page.setViewport({ width: 1280, height: 900 });
    await page.$eval('#controls', (controls) => { controls.scrollTop = controls.scrollHeight; });
    await page.screenshot({ path: args.screenshot });
    step(`screenshot in ${args.screenshot}`);
  }
  // One render at a time: the button waits, and so does the server.
  assert.ok(await page.$eval('#render', (button) => button.disabled));
  const second = await page.evaluate(async (output) => {
    const response = await post('/api/export', { ...look(), output });
    return { status: response.status, error: (await response.json()).error };
  }, path.join(out, 'second.mp4'));
  assert.equal(second.status, 409);
  assert.match(second.error, /a render is running/);
  await page.click('#render-cancel');
  await page.waitForFunction(() => document.getElementById('render-progress').dataset.state === 'cancelled', { timeout: 30000 });
  assert.deepEqual(fs.readdirSync(out), [], 'Cancel leaves nothing behind');
  fs.writeFileSync(gate, '');

  // Keys at frames 0 and 3: the clip is frames 0 to 3.
  await typeInto(page, 'rotation', '15');
  await page.click('.key[data-param="rotation"]');
  await setFrameSlider(page, 3);
  await waitIdle(page, 'full');
  await typeInto(page, 'rotation', '75');
  await page.click('.key[data-param="rotation"]');
  await waitIdle(page, 'full');
  await page.click('#copy-command');
  await page.waitForFunction(() => !document.getElementById('frame-command').hidden);
  const clip = await field(page, 'command');
  step(clip);
  assert.match(clip, /^ornavel render -i frames\/take_%04d\.png -o frames\/take-ornavel\.mp4 --frames 0-3 /);
  assert.match(await field(page, 'frame-command'), / -o out\.png --frame 3 /);
  const rendered = path.join(out, 'page.mp4');
  await renderTo(page, rendered);
  await page.waitForFunction(() => document.getElementById('render-progress').dataset.state === 'done', { timeout: 60000 });
  const done = await page.$eval('#render-text', (e) => e.textContent);
  step(done);
  assert.ok(done.includes(rendered) && done.includes('4 frames'), done);
  const copied = renderToFile(clip.replace(' -o frames/take-ornavel.mp4 ', ` -o ${path.join(out, 'command.mp4')} `), path.join(out, 'command.mp4'));
  assert.ok(fs.readFileSync(rendered).equals(copied), 'the page renders what the copied command renders');

  // An existing file is replaced only when the user says so.
  await renderTo(page, rendered);
  await page.waitForFunction(() => !document.getElementById('render-replace').hidden);
  assert.deepEqual(fs.readdirSync(out).sort(), ['command.mp4', 'page.mp4']);
  assert.deepEqual(failures, [], 'no errors on the Render page');
  await page.close();
}

const timer = setTimeout(() => { console.error('preview test: out of time'); cleanUp(1); }, TIME_LIMIT_MS);

function cleanUp(status) {
  if (server && server.exitCode === null) server.kill('SIGKILL');
  for (const socket of slowSockets) socket.destroy();
  for (const other of others) {
    if (other.close) other.close();
    else if (other.exitCode === null && other.signalCode === null) other.kill('SIGKILL');
  }
  const closing = browser ? browser.close().catch(() => {}) : Promise.resolve();
  closing.finally(() => {
    fs.rmSync(scratch, { recursive: true, force: true });
    clearTimeout(timer);
    process.exit(status);
  });
}

run().then(
  () => { console.log('1 passed, 0 failed'); cleanUp(0); },
  (error) => { console.error(error); console.log('0 passed, 1 failed'); cleanUp(1); },
);
