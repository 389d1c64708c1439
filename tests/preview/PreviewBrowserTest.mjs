// The preview page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. It starts `ornavel preview` on 127.0.0.1 with a settings
// file in a scratch folder, works the page as a user does, and checks that
// the page's 1:1 picture is byte for byte the PNG that `ornavel render`
// writes with the copied command and with the saved settings. It stops the
// server by its process id whatever happens, and gives up after a bounded
// time.
//
//   node PreviewBrowserTest.mjs --ornavel BIN --chromium PATH [--screenshot PNG]
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TIME_LIMIT_MS = 100000;
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
const ornavel = args.ornavel;
const chromium = args.chromium || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ornavel-preview-'));
const settingsPath = path.join(scratch, 'look.json');

let server = null;
let browser = null;

function step(text) { console.log(`preview test: ${text}`); }

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(ornavel, ['preview', '--settings', settingsPath, '--last-frame', '23'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    server = child;
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      const found = out.match(/^open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)$/m);
      if (found) resolve(found[1]);
    });
    child.stderr.on('data', (data) => process.stderr.write(data));
    child.on('exit', (code, signal) => reject(new Error(`ornavel preview ended early (${code ?? signal}): ${out}`)));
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
  return fs.readFileSync(path.join(scratch, output));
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
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  await waitIdle(page, 'full');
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

  step('a second page, and the browser closed and opened again');
  const second = await browser.newPage();
  await second.goto(origin + '/');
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

  if (args.screenshot) {
    await reopened.screenshot({ path: args.screenshot });
    step(`screenshot in ${args.screenshot}`);
  }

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

const timer = setTimeout(() => { console.error('preview test: out of time'); cleanUp(1); }, TIME_LIMIT_MS);

function cleanUp(status) {
  if (server && server.exitCode === null) server.kill('SIGKILL');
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
