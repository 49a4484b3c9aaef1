// The technician's console in a real browser: Debian's Chromium, driven by
// playwright-core, against tavro-hub.exe under Wine and two simulators
// (console_e2e.py starts them and hands over where they are). The checks
// read the page's text and the simulator's own tape, never pixels; the
// screenshots are for the documentation.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { chromium } = require('playwright-core');

const setup = JSON.parse(fs.readFileSync(process.env.TAVRO_CONSOLE_SETUP, 'utf8'));
const WAIT = 60000; // a status request of a silent port costs 3 s a speed under Wine

let browser;
let page;
// Every request that changes a register, with its Idempotency-Key.
const changes = [];
const CHANGING = /\/registers\/[^/]+\/(receipts|reports\/|cash-|clock)/;

// One control command to a simulator; its one-line answer.
function control(sim, command) {
  return new Promise((resolve, reject) => {
    const socket = net.createConnection(sim.control);
    let answer = '';
    socket.setTimeout(10000, () => { socket.destroy(); reject(new Error('control: no answer')); });
    socket.on('connect', () => socket.write(command + '\n'));
    socket.on('data', (chunk) => {
      answer += chunk;
      if (answer.includes('\n')) { socket.end(); resolve(answer.trim()); }
    });
    socket.on('error', reject);
  });
}

function simTape(sim) {
  return fs.existsSync(sim.tape) ? fs.readFileSync(sim.tape, 'utf8') : '';
}

async function shot(name) {
  fs.mkdirSync(setup.screenshots, { recursive: true });
  await page.screenshot({ path: path.join(setup.screenshots, 'console-' + name + '.png'), fullPage: false });
}

async function waitText(selector, text, timeout = WAIT) {
  await page.waitForFunction(([s, t]) => {
    const e = document.querySelector(s);
    return e && e.textContent.includes(t);
  }, [selector, text], { timeout });
}

async function signIn(token) {
  await page.waitForSelector('#token-dialog[open]');
  await page.fill('#token-input', token);
  await page.click('#token-ok');
}

async function selectRegister(id) {
  await page.click(`.register[data-register="${id}"] h3`);
  await waitText('#selected-register', id);
}

before(async () => {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'en-US' });
  page = await context.newPage();
  page.on('request', (request) => {
    if (request.method() === 'POST' && CHANGING.test(request.url()))
      changes.push({ url: request.url(), key: request.headers()['idempotency-key'] });
  });
  page.on('dialog', (dialog) => {
    // The add button asks for the register's name; the Z report to confirm.
    if (dialog.type() === 'prompt') dialog.accept('back'); else dialog.accept();
  });
  await page.goto(setup.url);
});

after(async () => { if (browser) await browser.close(); });

test('a wrong token is refused and asked again', async () => {
  await signIn('not-the-token');
  await waitText('#token-error', 'The hub refused this token.');
  assert.equal(await page.isVisible('#main'), false);
  // Nothing of it is kept.
  assert.equal(await page.evaluate(() => sessionStorage.getItem('tavro-hub-token')), null);
});

test('the right token shows the configured register in words', async () => {
  await signIn(setup.token);
  await page.waitForSelector('.register[data-register="front"]');
  await waitText('.register[data-register="front"]', 'connected');
  const card = await page.textContent('.register[data-register="front"]');
  for (const words of ['COM' + setup.front.port, 'no receipt open', 'paper in', 'Serial number', 'protocol level'])
    assert.ok(card.includes(words), `"${words}" not in: ${card}`);
  assert.equal(await page.evaluate(() => sessionStorage.getItem('tavro-hub-token')), setup.token);
  await shot('registers');
});

test('find scans the ports with progress and adds the register found with one click', async () => {
  await page.fill('#find-ports', setup.findPorts);
  await page.fill('#find-bauds', '9600');
  await page.click('#do-find');
  await waitText('#find-state', 'Search finished', 180000);
  const found = await page.textContent('#found');
  assert.ok(found.includes('COM' + setup.back.port), found);
  // The configured register's port is not touched, the found one offered.
  await page.click('#found .add-found');
  await waitText('#find-state', 'Added to the configuration: back');
  await page.waitForSelector('.register[data-register="back"]');
  await waitText('.register[data-register="back"]', 'connected');
  await shot('find');
  const config = JSON.parse(fs.readFileSync(setup.config, 'utf8'));
  assert.equal(config.registers.back.port, setup.back.port);
  assert.equal(config.token, setup.token, 'the rest of the configuration is kept');
});

test('a test receipt is printed and read on the page tape and the simulator tape', async () => {
  await selectRegister('front');
  await page.click('#do-test-receipt');
  await waitText('#action-result', 'Receipt printed, number');
  await page.waitForFunction(() => /test item/i.test(document.getElementById('tape').textContent), null, { timeout: WAIT });
  const pageTape = await page.textContent('#tape');
  const tape = simTape(setup.front);
  assert.match(tape, /Test item/i);
  assert.match(pageTape, /Test item/i);
  // The page shows the simulator's own lines, at the register's width.
  const lastLines = tape.trimEnd().split('\n').slice(-5);
  for (const line of lastLines) assert.ok(pageTape.includes(line.trimEnd()), `tape line "${line}" not on the page`);
  const width = await page.evaluate(() => getComputedStyle(document.getElementById('tape')).fontFamily);
  assert.match(width, /mono/i);
  await shot('receipt');
});

test("the journal finds the test receipt with its lines and steps, and the day agrees", async () => {
  const number = (await page.textContent('#action-result')).match(/number (\d+)/)[1];
  await page.fill('#journal-text', 'Test item');
  await page.click('#do-journal-search');
  await page.waitForSelector('#journal .journal-row');
  const row = await page.textContent('#journal tbody tr:last-child');
  for (const words of ['sale', 'closed', number, '1.00']) assert.ok(row.includes(words), `"${words}" not in: ${row}`);
  await page.click('#journal tbody tr:last-child');
  await waitText('#journal-record', 'Test item');
  const record = await page.textContent('#journal-record');
  for (const words of ['pending', 'closed', 'cash']) assert.ok(record.includes(words), `"${words}" not in: ${record}`);
  await page.click('#do-day');
  await waitText('#day', 'agrees with the journal');
  await page.fill('#journal-text', 'nothing is called this');
  await page.click('#do-journal-search');
  await page.waitForSelector('#journal-none:not([hidden])');
  // The export comes as a download with the records of the register.
  await page.fill('#journal-text', '');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#do-journal-csv')]);
  const csv = fs.readFileSync(await download.path(), 'utf8');
  assert.match(csv, /^seq,key,register,kind,outcome/);
  assert.ok(csv.includes(',front,sale,closed,200,' + number + ','), csv);
  // For the documentation: every record, one of them open, the day checked.
  await page.click('#do-journal-search');
  await page.waitForSelector('#journal .journal-row');
  await page.click('#journal tbody tr:last-child');
  await waitText('#journal-record', 'Test item');
  await page.click('#do-day');
  await waitText('#day', 'agrees with the journal');
  await page.locator('#journal-section').scrollIntoViewIfNeeded();
  await shot('journal');
});

test("a journal that takes no record is said above the registers, and goes when it takes them again", async () => {
  // The hub's own answer, with the journal as the hub gives it on a full
  // disk (the hub's side of it is tested on a full disk in hub_e2e).
  const full = { writable: false, reason: 'disk_full',
    message: "the journal's disk is full: no receipt is taken until there is space; the hub takes work again by itself" };
  await page.route('**/registers', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, json: Object.assign(await response.json(), { journal: full }) });
  });
  try {
    await waitText('#journal-state', "the journal's disk is full", 20000);
    assert.ok(await page.isVisible('#journal-state'));
    assert.match(await page.textContent('#journal-state'), /^The journal takes no record, so nothing is printed:/);
  } finally {
    await page.unroute('**/registers');
  }
  await page.waitForSelector('#journal-state[hidden]', { state: 'attached', timeout: 20000 });
});

test('the X report prints on the register', async () => {
  const before = simTape(setup.front).split('X-ОТЧЕТ').length;
  await page.click('#do-x');
  await waitText('#action-result', 'Done');
  assert.equal(simTape(setup.front).split('X-ОТЧЕТ').length, before + 1);
  await waitText('#tape', 'X-ОТЧЕТ');
});

test('the exchange log switched on shows its lines', async () => {
  await page.click('#do-log-on');
  await waitText('#log-state', 'The log is on');
  await page.click('#do-x');
  await waitText('#action-result', 'Done');
  await page.click('#do-log-refresh');
  await waitText('#log-lines', 'exchange');
  const lines = (await page.textContent('#log-lines')).split('\n');
  assert.ok(lines.length <= 200);
  // The day's log for support: the whole file, fetched with the token.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#do-log-download')]);
  assert.match(download.suggestedFilename(), /^VUDAdaza-\d{8}\.log$/);
  const file = fs.readFileSync(await download.path(), 'utf8');
  assert.ok(file.includes(lines[lines.length - 1]), 'the download holds the lines shown');
  await page.locator('#log-section').scrollIntoViewIfNeeded();
  await shot('log');
  await page.click('#do-log-off');
  await waitText('#log-state', 'The log is off.');
});

test('port mappings are listed, added and removed', async () => {
  const mapped = 'COM' + setup.mapPort;
  await page.fill('#map-port', String(setup.mapPort));
  await page.fill('#map-address', '127.0.0.1:4001');
  await page.click('#do-map');
  await waitText('#port-maps', mapped);
  assert.ok((await page.textContent('#port-maps')).includes('127.0.0.1:4001'));
  await page.fill('#map-port', String(setup.mapPort + 1));
  await page.fill('#map-address', 'not an address');
  await page.click('#do-map');
  await page.waitForSelector('#failure:not([hidden])');
  assert.ok(!(await page.textContent('#port-maps')).includes('COM' + (setup.mapPort + 1)));
  await page.click('#failure-close');
  // Natively the simulators' own ports are mappings of the user's as well.
  await page.click(`#port-maps tr:has-text("${mapped}") button.unmap`);
  await page.waitForFunction((m) => !document.getElementById('port-maps').textContent.includes(m), mapped);
});

test('cash in, the clock, the tax table and the Z report after its question', async () => {
  const tapeBefore = simTape(setup.front).length;
  await page.fill('#cash-amount', '12.50');
  await page.click('#do-cash-in');
  await waitText('#action-result', 'Done');
  await waitText('.register[data-register="front"]', '13.50'); // 1.00 of the receipt + 12.50
  // The button sets the register's clock from the till's, and a register
  // with sales since its Z report refuses a new date: the till here agrees
  // with the register's day, whatever clock the run gave the simulator.
  const registerNow = new Date(/clock=(\S+)/.exec(await control(setup.front, 'state'))[1]);
  await page.clock.setFixedTime(registerNow);
  await page.click('#do-clock');
  const pad = (n) => String(n).padStart(2, '0');
  await waitText('#action-result', 'Done: ' + pad(registerNow.getDate()) + '.' + pad(registerNow.getMonth() + 1) +
    '.' + registerNow.getFullYear());
  await page.click('#do-taxes');
  await page.waitForSelector('#taxes:not([hidden])');
  assert.match(await page.textContent('#taxes'), /0 \(А\)20\.00%/);
  let asked = '';
  page.once('dialog', (dialog) => { asked = dialog.message(); });
  await page.click('#do-z');
  await waitText('#action-result', 'Done');
  assert.match(asked, /Z report/);
  const printed = simTape(setup.front).slice(tapeBefore);
  assert.match(printed, /ВНОС/);
  assert.match(printed, /Z-ОТЧЕТ/);
});

test('every click that changes a register sends a key of its own', async () => {
  const kinds = new Set(changes.map((c) => CHANGING.exec(c.url)[1]));
  for (const kind of ['receipts', 'reports/', 'cash-', 'clock']) assert.ok(kinds.has(kind), kind + ' not clicked');
  for (const c of changes) assert.ok(c.key, c.url + ' went without an Idempotency-Key');
  assert.equal(new Set(changes.map((c) => c.key)).size, changes.length, 'a key sent twice');
});

test('out of paper is shown with its code, message, meaning and advice', async () => {
  assert.match(await control(setup.front, 'set paper=out'), /^ok/);
  try {
    const before = simTape(setup.front);
    await page.click('#do-test-receipt');
    await page.waitForSelector('#failure:not([hidden])');
    await waitText('#failure-code', '13');
    assert.ok((await page.textContent('#failure-code')).includes('eTavroOutOfPaper'));
    assert.ok((await page.textContent('#failure-message')).includes('В фискальном регистраторе закончилась бумага.'));
    assert.ok((await page.textContent('#failure-meaning')).includes('out of paper'));
    assert.ok((await page.textContent('#failure-advice')).includes('Put in a new paper roll'));
    await waitText('.register[data-register="front"]', 'out of paper', 20000);
    await shot('failure');
    assert.ok(!simTape(setup.front).slice(before.length).includes('Test item'), 'nothing sold without paper');
  } finally {
    await control(setup.front, 'set paper=ok');
  }
});

test('a key the register cannot settle is named on its card until the register answers', async () => {
  const key = 'console-stuck-' + process.pid;
  const frames = () => (fs.existsSync(setup.front.frames) ? fs.readFileSync(setup.front.frames, 'utf8') : '');
  const seen = frames().length;
  // The line dies at the payment and stays dead: the receipt's outcome is
  // unknown, and the hub keeps the key unsettled.
  assert.match(await control(setup.front, 'fault silence cmd=0x14 count=always'), /^ok/);
  try {
    const posted = fetch(setup.url + '/registers/front/receipts', {
      method: 'POST',
      headers: { Authorization: 'Bearer ' + setup.token, 'Content-Type': 'application/json', 'Idempotency-Key': key },
      body: JSON.stringify({ kind: 'sale', lines: [{ name: 'Stuck', price: 100, quantity: 1, tax: 0 }],
        payments: [{ type: 'cash', sum: 0 }] }),
    });
    const deadline = Date.now() + WAIT;
    while (!/cmd=(0x)?14\b/i.test(frames().slice(seen)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    assert.match(await control(setup.front, 'fault silence count=always'), /^ok/);
    const answer = await posted;
    assert.equal(answer.status, 503);
    // The card is refreshed every 5 s.
    await waitText('.register[data-register="front"]', key, 15000);
    assert.match(await page.textContent('.register[data-register="front"]'), new RegExp('Unsettled key ' + key + ' \\(sale\\) since \\d{4}-'));
  } finally {
    await control(setup.front, 'clear');
  }
  // Back: the hub settles the key from the register's counters, and the card lets it go.
  await page.waitForFunction((k) => !document.querySelector('.register[data-register="front"]').textContent.includes(k),
    key, { timeout: 15000 });
});

test('a receipt posted without a key is in the journal, shown as such', async () => {
  const name = 'No key ' + process.pid;
  const answer = await fetch(setup.url + '/registers/front/receipts', {
    method: 'POST',
    headers: { Authorization: 'Bearer ' + setup.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ kind: 'sale', lines: [{ name, price: 100, quantity: 1, tax: 0 }],
      payments: [{ type: 'cash', sum: 0 }] }),
  });
  assert.equal(answer.status, 200);
  const number = (await answer.json()).receipt_number;
  await selectRegister('front');
  await page.fill('#journal-text', name);
  await page.click('#do-journal-search');
  await waitText('#journal tbody', 'no key');
  const rows = await page.$$eval('#journal tbody tr', (trs) => trs.map((tr) => tr.textContent));
  assert.equal(rows.length, 1, rows.join('\n'));
  for (const words of ['no key', 'sale', 'closed', number]) assert.ok(rows[0].includes(words), `"${words}" not in: ${rows[0]}`);
});

test('the labels are Russian for a Russian browser', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'ru-RU' });
  const ru = await context.newPage();
  await ru.goto(setup.url);
  await ru.waitForSelector('#token-dialog[open]');
  assert.equal(await ru.textContent('#token-dialog label span'), 'Токен хаба');
  // A new tab asks for the token again: it is kept for the session only.
  await ru.fill('#token-input', setup.token);
  await ru.click('#token-ok');
  await ru.waitForSelector('.register[data-register="front"]');
  assert.equal(await ru.textContent('h1'), 'Консоль регистратора');
  assert.equal(await ru.textContent('#do-test-receipt'), 'Тестовый чек');
  await context.close();
});
