// The technician's console. Every action is one call of the hub's API with
// the token; the token lives in sessionStorage only, so it goes when the
// browser tab does and is never put in a URL.
'use strict';

const TEXTS = {
  en: {
    title: 'Register console', tokenAsk: 'Token of the hub', ok: 'OK', forgetToken: 'Forget the token',
    wrongToken: 'The hub refused this token.', noHub: 'The hub does not answer.',
    failureTitle: 'What went wrong', failureWhere: 'Operation', failureMessage: 'Message',
    failureMeaning: 'What it means', failureAdvice: 'What to do', close: 'Close',
    registers: 'Registers', actions: 'Operations', testReceipt: 'Test receipt', xReport: 'X report',
    zReport: 'Z report', amount: 'Sum', cashIn: 'Cash in', cashOut: 'Cash out',
    setClock: 'Set the clock from this till', taxTable: 'Tax table', taxGroup: 'Group', taxRate: 'Rate',
    taxName: 'Kind', tape: 'Paper tape', tapeNone: 'This register is not a simulator with a tape file.',
    find: 'Find registers', ports: 'Ports', speeds: 'Speeds', findStart: 'Find', port: 'Port',
    unsettled: 'Unsettled key', unsettledRecord: 'Unsettled record without a key', since: 'since',
    journalStopped: 'The journal takes no record, so nothing is printed:',
    speed: 'Speed', serial: 'Serial number', fiscalNumber: 'Fiscal number', firmware: 'Firmware',
    log: 'Exchange log', logOn: 'Switch on', logOff: 'Switch off', refresh: 'Refresh',
    logDownload: "Download today's log", portMaps: 'Port mappings', address: 'Address', whose: 'Whose',
    portMapsNone: 'No port is mapped: every port is its COM device.', mapAdd: 'Map', unmap: 'Remove',
    connected: 'connected', notConnected: 'not answering', receiptOpen: 'receipt open',
    noReceipt: 'no receipt open', paperOut: 'out of paper', paperOk: 'paper in',
    sessionLong: 'session over 24 hours', fiscal: 'fiscal mode', notFiscal: 'not fiscalised',
    level: 'protocol level', lastReceipt: 'Last receipt', zNumber: 'Next Z report', cashSum: 'Cash in drawer',
    connection: 'Connection', fiscalNo: 'Fiscal number', serialNo: 'Serial number',
    confirmZ: 'Print the Z report and close the day on this register?', done: 'Done',
    receiptDone: 'Receipt printed, number', findRunning: 'Trying', findDone: 'Search finished: found',
    findNone: 'No register answered.', add: 'Add', addName: 'Name of the new register in the configuration',
    added: 'Added to the configuration:', logIsOn: 'The log is on, in', logIsOff: 'The log is off.',
    user: 'this user', machine: 'all users', malformed: 'not a valid address; the port counts as missing',
    testItem: 'Test item', taxesNone: 'no tax table', busy: 'busy', taxIncluded: 'included in the price', taxAdded: 'added to the price',
    journal: 'Journal', journalText: 'Text in a line', journalFrom: 'From (UTC)', journalOutcome: 'Outcome',
    journalSearch: 'Search', journalCsv: 'Export CSV', journalJsonl: 'Export JSON lines',
    dayCheck: 'Check the day against the register', journalTime: 'Time (UTC)', journalKey: 'Key',
    journalKind: 'Kind', journalReceipt: 'Receipt', journalNoKey: 'no key', journalNone: 'No record matches.', journalMore: 'More', journalLines: 'Lines',
    journalPayments: 'Payments', journalSteps: 'Steps', dayAgrees: 'The register\'s day agrees with the journal.',
    dayDiffers: 'The register\'s day and the journal differ:', dayOf: 'Day closed by Z report',
    fleet: 'Fleet', fleetShop: 'Shop', fleetRegister: 'Register', fleetState: 'State', fleetAge: 'Age',
    fleetLag: 'Journal lag', fleetWaiting: 'Orders waiting', fleetLink: 'Link', fleetOk: 'ok',
  },
  ru: {
    title: 'Консоль регистратора', tokenAsk: 'Токен хаба', ok: 'OK', forgetToken: 'Забыть токен',
    wrongToken: 'Хаб не принял этот токен.', noHub: 'Хаб не отвечает.',
    failureTitle: 'Что случилось', failureWhere: 'Операция', failureMessage: 'Сообщение',
    failureMeaning: 'Что это значит', failureAdvice: 'Что делать', close: 'Закрыть',
    registers: 'Регистраторы', actions: 'Операции', testReceipt: 'Тестовый чек', xReport: 'X-отчёт',
    zReport: 'Z-отчёт', amount: 'Сумма', cashIn: 'Внесение', cashOut: 'Выплата',
    setClock: 'Часы по часам кассы', taxTable: 'Налоги', taxGroup: 'Группа', taxRate: 'Ставка',
    taxName: 'Вид', tape: 'Чековая лента', tapeNone: 'Этот регистратор не симулятор с файлом ленты.',
    find: 'Поиск регистраторов', ports: 'Порты', speeds: 'Скорости', findStart: 'Искать', port: 'Порт',
    unsettled: 'Неурегулированный ключ', unsettledRecord: 'Неурегулированная запись без ключа', since: 'с',
    journalStopped: 'Журнал не принимает записи, поэтому ничего не печатается:',
    speed: 'Скорость', serial: 'Заводской номер', fiscalNumber: 'Фискальный номер', firmware: 'Прошивка',
    log: 'Журнал обмена', logOn: 'Включить', logOff: 'Выключить', refresh: 'Обновить',
    logDownload: 'Скачать журнал за сегодня', portMaps: 'Сетевые порты', address: 'Адрес', whose: 'Для кого',
    portMapsNone: 'Сетевых портов нет: каждый порт — свой COM.', mapAdd: 'Назначить', unmap: 'Убрать',
    connected: 'на связи', notConnected: 'не отвечает', receiptOpen: 'чек открыт',
    noReceipt: 'чек закрыт', paperOut: 'нет бумаги', paperOk: 'бумага есть',
    sessionLong: 'смена больше 24 часов', fiscal: 'фискальный режим', notFiscal: 'не фискализирован',
    level: 'уровень протокола', lastReceipt: 'Последний чек', zNumber: 'Следующий Z-отчёт', cashSum: 'В ящике',
    connection: 'Связь', fiscalNo: 'Фискальный номер', serialNo: 'Заводской номер',
    confirmZ: 'Напечатать Z-отчёт и закрыть смену на этом регистраторе?', done: 'Выполнено',
    receiptDone: 'Чек напечатан, номер', findRunning: 'Проверяю', findDone: 'Поиск закончен: найдено',
    findNone: 'Ни один регистратор не ответил.', add: 'Добавить', addName: 'Имя нового регистратора в конфигурации',
    added: 'Добавлен в конфигурацию:', logIsOn: 'Журнал включён, папка', logIsOff: 'Журнал выключен.',
    user: 'этот пользователь', machine: 'все пользователи', malformed: 'неверный адрес; порт считается отсутствующим',
    testItem: 'Тестовый товар', taxesNone: 'налогов нет', busy: 'занят', taxIncluded: 'входит в цену', taxAdded: 'сверх цены',
    journal: 'Журнал', journalText: 'Текст в строке', journalFrom: 'С (UTC)', journalOutcome: 'Итог',
    journalSearch: 'Найти', journalCsv: 'Выгрузить CSV', journalJsonl: 'Выгрузить JSON lines',
    dayCheck: 'Сверить смену с регистратором', journalTime: 'Время (UTC)', journalKey: 'Ключ',
    journalKind: 'Вид', journalReceipt: 'Чек', journalNoKey: 'без ключа', journalNone: 'Записей нет.', journalMore: 'Ещё', journalLines: 'Строки',
    journalPayments: 'Оплаты', journalSteps: 'Шаги', dayAgrees: 'Смена регистратора сходится с журналом.',
    dayDiffers: 'Смена регистратора и журнал расходятся:', dayOf: 'Смена, закрываемая Z-отчётом',
    fleet: 'Сеть магазинов', fleetShop: 'Магазин', fleetRegister: 'Регистратор', fleetState: 'Состояние',
    fleetAge: 'Давность', fleetLag: 'Отставание журнала', fleetWaiting: 'Заказы ждут', fleetLink: 'Связь',
    fleetOk: 'в порядке',
  },
};

const lang = (navigator.languages && navigator.languages[0] || navigator.language || 'en')
  .toLowerCase().startsWith('ru') ? 'ru' : 'en';
const T = TEXTS[lang];
const $ = (id) => document.getElementById(id);
const TOKEN_KEY = 'tavro-hub-token';
const REFRESH_MS = 5000;

let registers = [];
let selected = null;
let advice = new Map();
let refreshTimer = null;
let fleetShown = true;
let refreshes = 0;
const FLEET_EVERY = 3;

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'class') e.className = v; else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

function money(minor) {
  if (typeof minor !== 'number') return '';
  return (minor / 100).toFixed(2);
}

// ---- The API ---------------------------------------------------------------

class HubError extends Error {
  constructor(status, body, where) {
    super(body && body.message || ('HTTP ' + status));
    this.status = status;
    this.body = body || {};
    this.where = where;
  }
}

async function api(method, path, body, extraHeaders) {
  const headers = { Authorization: 'Bearer ' + sessionStorage.getItem(TOKEN_KEY) };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  Object.assign(headers, extraHeaders || {});
  let answer;
  try {
    answer = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  } catch (e) {
    throw new HubError(0, { message: T.noHub }, method + ' ' + path);
  }
  if (answer.status === 401) {
    askToken(T.wrongToken);
    throw new HubError(401, { message: T.wrongToken }, method + ' ' + path);
  }
  const type = answer.headers.get('Content-Type') || '';
  const data = type.includes('json') ? await answer.json().catch(() => null) : await answer.text();
  if (!answer.ok) throw new HubError(answer.status, typeof data === 'object' ? data : { message: data }, method + ' ' + path);
  return data;
}

function newKey() {
  if (crypto.randomUUID) return crypto.randomUUID();
  return Date.now().toString(36) + Math.random().toString(36).slice(2);
}

// ---- Failures in words -------------------------------------------------------

// The register's code where there is one: the hub's error shape carries it
// beside its own code and message.
function registerCode(body) {
  for (const k of ['ErrorCode', 'error_code', 'errorCode']) if (typeof body[k] === 'number') return body[k];
  if (body.error && typeof body.error === 'object') return registerCode(body.error);
  return null;
}

function showFailure(error, where) {
  const body = error.body || {};
  const code = registerCode(body);
  const row = code === null ? null : advice.get(code);
  $('failure-where').textContent = where + (body.step ? ' (' + body.step + ')' : '') +
    (error.status ? ' — HTTP ' + error.status : '') + (body.message ? ': ' + body.message : '');
  $('failure-code').textContent = code === null ? (body.code || '—') : code + (row ? ' ' + row.name : '');
  // The register's own words where it said something; the table's message
  // for the code otherwise.
  $('failure-message').textContent = body.ErrorMessage || (row && row.message) || '';
  $('failure-meaning').textContent = row ? row.meaning : '';
  $('failure-advice').textContent = row ? row.advice : '';
  $('failure').hidden = false;
  $('failure').scrollIntoView({ block: 'nearest' });
}

async function run(where, action) {
  $('action-result').textContent = '';
  // Hidden as an action starts, not as it ends: an earlier action that ends
  // late (its refresh still running) must not hide a newer one's failure.
  $('failure').hidden = true;
  try {
    return await action();
  } catch (e) {
    if (e instanceof HubError && e.status === 401) return undefined;
    showFailure(e instanceof HubError ? e : new HubError(0, { message: String(e) }), where);
    return undefined;
  }
}

// ---- Registers -----------------------------------------------------------------

function stateWords(r) {
  const s = r.status || r;
  const words = [];
  const word = (text, kind) => words.push(el('span', { class: kind || '' }, text));
  if (r.busy) { word(T.busy, 'warn'); return words; }
  const connected = !!s.connected;
  word(connected ? T.connected : T.notConnected, connected ? 'good' : 'bad');
  if (!connected) return words;
  if (s.receipt_open !== undefined) word(s.receipt_open ? T.receiptOpen : T.noReceipt, s.receipt_open ? 'warn' : '');
  const paperOut = s.paper === 'out' || s.out_of_paper === true;
  if (s.paper !== undefined || s.out_of_paper !== undefined) word(paperOut ? T.paperOut : T.paperOk, paperOut ? 'bad' : '');
  if (s.session_over_24h) word(T.sessionLong, 'bad');
  if (s.fiscal_mode !== undefined) word(s.fiscal_mode ? T.fiscal : T.notFiscal);
  if (s.firmware) word(T.firmware + ' ' + s.firmware);
  if (s.protocol_level !== undefined) word(T.level + ' ' + s.protocol_level);
  return words;
}

function facts(r) {
  const s = r.status || r;
  const rows = [
    [T.connection, (typeof r.port === 'number' ? 'COM' + r.port : r.port) + (s.baud ? ' · ' + s.baud : '')],
    [T.serialNo, s.serial_number], [T.fiscalNo, s.fiscal_number],
    [T.lastReceipt, s.last_receipt_number], [T.zNumber, s.z_counter],
    [T.cashSum, money(s.cash_sum)],
  ];
  const dl = el('dl', { class: 'facts' });
  for (const [k, v] of rows) if (v !== undefined && v !== null && v !== '') dl.append(el('dt', {}, k), el('dd', {}, String(v)));
  return dl;
}

function renderRegisters() {
  const box = $('registers');
  box.replaceChildren();
  for (const r of registers) {
    const card = el('div', { class: 'register' + (r.id === selected ? ' selected' : ''), 'data-register': r.id,
      onclick: () => { selected = r.id; renderRegisters(); refreshTape(); } },
    el('h3', {}, r.id), el('div', { class: 'words' }, ...stateWords(r)), facts(r));
    if (r.error) card.append(el('p', { class: 'bad' }, (r.error.ErrorCode !== undefined ? r.error.ErrorCode + ': ' : '') + (r.error.ErrorMessage || r.error.message || '')));
    // A key the register cannot settle holds every printing operation on it.
    for (const u of r.unsettled || []) {
      const which = u.key === null ? T.unsettledRecord + ' #' + u.seq : T.unsettled + ' ' + u.key;
      card.append(el('p', { class: 'bad unsettled' }, which + ' (' + u.operation + ') ' + T.since + ' ' +
        u.since.replace('T', ' ').replace('Z', ' UTC') + (u.message ? ': ' + u.message : '')));
    }
    box.append(card);
  }
  $('selected-register').textContent = selected || '';
  $('journal-register').textContent = selected || '';
}

async function listRegisters() {
  const data = await api('GET', '/registers');
  registers = data.registers || [];
  // The journal is the whole hub's: while it takes no record (a full disk,
  // damage), no register prints, whatever its card says.
  const journal = data.journal || {};
  $('journal-state').hidden = journal.writable !== false;
  $('journal-state').textContent = journal.writable === false ? T.journalStopped + ' ' + (journal.message || journal.reason) : '';
  // The list carries the register's state; its details (firmware, numbers,
  // cash sum, the status bits) are asked for one register after another's
  // answer, each on its own register's queue.
  await Promise.all(registers.map(async (r) => {
    r.status = r;
    r.error = r.connected === false && r.ErrorCode !== undefined ? r : null;
    if (r.busy) return;
    // The state needs the register's counters, which a register out of
    // paper refuses; its status answer still comes, and tells why.
    try {
      r.status = Object.assign({}, r, await api('GET', '/registers/' + encodeURIComponent(r.id) + '/details'), { connected: true });
    } catch (e) {
      if (e.status !== 401 && !r.error) r.error = e.body;
    }
  }));
  if (!selected && registers.length) selected = registers[0].id;
  renderRegisters();
}

async function refresh() {
  try { await listRegisters(); await refreshTape(); } catch (e) { /* shown on the next action */ }
  // The centre is asked less often than the registers: each asking is a
  // connection to it.
  if (fleetShown && ++refreshes % FLEET_EVERY === 0) refreshFleet();
}

// ---- The fleet (a shop of a chain) -------------------------------------------------

function age(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 120) return s + ' s';
  if (s < 7200) return Math.floor(s / 60) + ' min';
  if (s < 172800) return Math.floor(s / 3600) + ' h';
  return Math.floor(s / 86400) + ' d';
}

async function refreshFleet() {
  let data;
  try {
    data = await api('GET', '/fleet');
  } catch (e) {
    // A hub that is no shop of a chain has no table to show.
    if (e instanceof HubError && e.status === 404) { fleetShown = false; $('fleet-section').hidden = true; return; }
    $('fleet-error').textContent = e.message;
    $('fleet-error').hidden = false;
    return;
  }
  fleetShown = true;
  $('fleet-section').hidden = false;
  $('fleet-error').hidden = true;
  const body = $('fleet-table').tBodies[0];
  body.replaceChildren();
  for (const r of data.rows) {
    const number = (n) => (n < 0 ? '—' : String(n));
    body.append(el('tr', {}, el('td', {}, r.shop), el('td', {}, r.register), el('td', {}, r.state),
      el('td', {}, age(r.age_ms)), el('td', {}, number(r.journal_lag)), el('td', {}, number(r.orders_waiting)),
      el('td', {}, r.error || T.fleetOk)));
  }
}

// ---- Operations ------------------------------------------------------------------

function path(suffix) { return '/registers/' + encodeURIComponent(selected) + suffix; }

async function afterAction(text) {
  $('action-result').textContent = text;
  await refresh();
}

async function testReceipt() {
  await run(T.testReceipt, async () => {
    const answer = await api('POST', path('/receipts'), {
      kind: 'sale', lines: [{ name: T.testItem, price: 100, quantity: 1, tax: 0 }],
      payments: [{ type: 'cash', sum: 0 }],
    }, { 'Idempotency-Key': newKey() });
    await afterAction(T.receiptDone + ' ' + answer.receipt_number);
  });
}

async function report(kind) {
  if (kind === 'z' && !confirm(T.confirmZ)) return;
  await run(kind === 'z' ? T.zReport : T.xReport, async () => {
    await api('POST', path('/reports/' + kind), {}, { 'Idempotency-Key': newKey() });
    await afterAction(T.done);
  });
}

async function cash(direction) {
  const sum = Math.round(parseFloat($('cash-amount').value) * 100);
  await run(direction === 'in' ? T.cashIn : T.cashOut, async () => {
    await api('POST', path('/cash-' + direction), { sum }, { 'Idempotency-Key': newKey() });
    await afterAction(T.done);
  });
}

async function setClock() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const date = pad(now.getDate()) + pad(now.getMonth() + 1) + now.getFullYear();
  const time = pad(now.getHours()) + pad(now.getMinutes()) + pad(now.getSeconds());
  await run(T.setClock, async () => {
    // A fiscalised register, or one with sales since its Z report, refuses
    // a new date: the date is sent only when it differs from the till's.
    const clock = await api('GET', path('/clock'));
    const body = clock.date === date ? { time } : { date, time };
    await api('POST', path('/clock'), body, { 'Idempotency-Key': newKey() });
    await afterAction(T.done + ': ' + date.slice(0, 2) + '.' + date.slice(2, 4) + '.' + date.slice(4) + ' ' +
      time.slice(0, 2) + ':' + time.slice(2, 4) + ':' + time.slice(4));
  });
}

async function showTaxes() {
  await run(T.taxTable, async () => {
    const data = await api('GET', path('/taxes'));
    const body = $('taxes').tBodies[0];
    body.replaceChildren();
    const letters = 'АБВГДЕ';
    (data.rates || []).forEach((rate, group) => {
      // Rates in hundredths of a percent; the tape names groups by letter.
      body.append(el('tr', {}, el('td', {}, group + ' (' + letters[group] + ')'),
        el('td', {}, (rate / 100).toFixed(2) + '%'), el('td', {}, data.tax_type === 1 ? T.taxAdded : T.taxIncluded)));
    });
    $('taxes').hidden = false;
    $('action-result').textContent = (data.rates || []).length ? '' : T.taxesNone;
  });
}
// ---- The tape ------------------------------------------------------------------------

async function refreshTape() {
  if (!selected) return;
  let data;
  try { data = await api('GET', path('/tape')); } catch (e) {
    if (e.status === 404) { $('tape-none').hidden = false; $('tape').replaceChildren(); }
    return;
  }
  $('tape-none').hidden = true;
  const tape = $('tape');
  tape.style.width = (data.width || 36) + 'ch';
  const atEnd = tape.scrollTop + tape.clientHeight >= tape.scrollHeight - 4;
  tape.textContent = data.lines.join('\n');
  if (atEnd) tape.scrollTop = tape.scrollHeight;
}

// ---- Find ------------------------------------------------------------------------------

async function find() {
  const bauds = $('find-bauds').value.split(',').map((s) => parseInt(s, 10)).filter((n) => n > 0);
  const job = await run(T.find, () => api('POST', '/find', { ports: $('find-ports').value.trim(), bauds }));
  if (!job) return;
  $('do-find').disabled = true;
  $('find-progress').hidden = false;
  $('found').hidden = true;
  const poll = async () => {
    const state = await run(T.find, () => api('GET', '/find/' + encodeURIComponent(job.job)));
    if (!state) { $('do-find').disabled = false; return; }
    $('find-progress').max = state.total || 1;
    $('find-progress').value = state.tried || 0;
    renderFound(state.found || []);
    if (state.done) {
      $('do-find').disabled = false;
      $('find-state').textContent = state.found.length ? T.findDone + ' ' + state.found.length : T.findNone;
      return;
    }
    $('find-state').textContent = T.findRunning + ' COM' + state.port + ' · ' + state.baud + ' (' + state.tried + '/' + state.total + ')';
    setTimeout(poll, 300);
  };
  poll();
}

let lastFound = [];

function renderFound(found) {
  lastFound = found;
  const body = $('found').tBodies[0];
  body.replaceChildren();
  for (const f of found) {
    const known = registers.find((r) => r.port === f.port);
    body.append(el('tr', {}, el('td', {}, 'COM' + f.port), el('td', {}, String(f.baud)),
      el('td', {}, f.serial_number || ''), el('td', {}, f.fiscal_number || ''),
      el('td', {}, (f.firmware || '') + ' · ' + T.level + ' ' + f.protocol_level),
      el('td', {}, known ? known.id : el('button', { class: 'add-found', onclick: () => addFound(f) }, T.add))));
  }
  $('found').hidden = found.length === 0;
}

async function addFound(f) {
  const name = prompt(T.addName, 'com' + f.port);
  if (!name) return;
  await run(T.add, async () => {
    await api('POST', '/registers', { id: name, port: f.port, baud: f.baud });
    $('find-state').textContent = T.added + ' ' + name;
    selected = name;
    await refresh();
    renderFound(lastFound);
  });
}

// ---- The log ---------------------------------------------------------------------------

async function refreshLog() {
  await run(T.log, async () => {
    const data = await api('GET', '/log?lines=200');
    $('log-state').textContent = data.enabled ? T.logIsOn + ' ' + data.folder : T.logIsOff;
    const box = $('log-lines');
    box.textContent = (data.lines || []).join('\n');
    box.scrollTop = box.scrollHeight;
  });
}

async function switchLog(on) {
  await run(T.log, async () => {
    await api('PUT', '/log', { enabled: on });
    await refreshLog();
  });
}

async function downloadLog() {
  await run(T.logDownload, async () => {
    // The token goes in a header, never in a link, so the file is fetched
    // here and handed to the browser as a blob.
    const answer = await fetch('/log/today', { headers: { Authorization: 'Bearer ' + sessionStorage.getItem(TOKEN_KEY) } });
    if (!answer.ok) throw new HubError(answer.status, await answer.json().catch(() => ({})), 'GET /log/today');
    const name = (answer.headers.get('Content-Disposition') || '').match(/filename="([^"]+)"/);
    const link = el('a', { href: URL.createObjectURL(await answer.blob()), download: name ? name[1] : 'VUDAdaza.log' });
    document.body.append(link);
    link.click();
    link.remove();
  });
}

// ---- The journal -------------------------------------------------------------------------

let journalAfter = null;

function journalQuery() {
  const q = new URLSearchParams();
  if (selected) q.set('register', selected);
  if ($('journal-text').value.trim()) q.set('text', $('journal-text').value.trim());
  if ($('journal-outcome').value) q.set('outcome', $('journal-outcome').value);
  if ($('journal-from').value) q.set('from', $('journal-from').value);
  return q;
}

async function searchJournal(event, more) {
  if (event) event.preventDefault();
  await run(T.journal, async () => {
    const q = journalQuery();
    q.set('limit', '20');
    if (more && journalAfter !== null) q.set('after', String(journalAfter));
    const data = await api('GET', '/journal?' + q.toString());
    const body = $('journal').tBodies[0];
    if (!more) body.replaceChildren();
    for (const r of data.records) {
      const total = r.totals && typeof r.totals.total === 'number' ? money(r.totals.total) : '';
      body.append(el('tr', { class: 'journal-row', 'data-seq': String(r.seq), onclick: () => showRecord(r) },
        el('td', {}, String(r.seq)), el('td', {}, r.created.replace('T', ' ').replace('Z', '')),
        el('td', {}, r.key === null ? el('span', { class: 'muted' }, T.journalNoKey) : r.key), el('td', {}, r.kind), el('td', {}, r.outcome),
        el('td', {}, r.receipt_number || ''), el('td', {}, total)));
    }
    journalAfter = data.next_after;
    $('journal').hidden = body.rows.length === 0;
    $('journal-none').hidden = body.rows.length > 0;
    $('do-journal-more').hidden = data.next_after === null;
  });
}

function showRecord(r) {
  const box = $('journal-record');
  const doc = r.document || {};
  const list = (title, items) => [el('h3', {}, title), el('ul', {}, ...items.map((text) => el('li', {}, text)))];
  box.replaceChildren(
    ...list(T.journalLines, (doc.lines || []).map((l) => l.name + ' — ' + l.quantity + ' × ' + money(l.price))),
    ...list(T.journalPayments, (doc.payments || []).map((p) => p.type + ' ' + (p.sum ? money(p.sum) : ''))),
    ...list(T.journalSteps, (r.steps || []).map((s) => s.at.replace('T', ' ').replace('Z', '') + ' ' + s.outcome)));
  box.hidden = false;
}

async function exportJournal(format) {
  await run(T.journal, async () => {
    const q = journalQuery();
    q.set('format', format);
    // As the log: the token in a header, the file handed over as a blob.
    const answer = await fetch('/journal/export?' + q.toString(), { headers: { Authorization: 'Bearer ' + sessionStorage.getItem(TOKEN_KEY) } });
    if (!answer.ok) throw new HubError(answer.status, await answer.json().catch(() => ({})), 'GET /journal/export');
    const link = el('a', { href: URL.createObjectURL(await answer.blob()), download: 'journal.' + format });
    document.body.append(link);
    link.click();
    link.remove();
  });
}

async function checkDay() {
  await run(T.dayCheck, async () => {
    const day = await api('GET', path('/day'));
    const box = $('day');
    const head = el('p', { class: day.agrees ? 'good' : 'bad' }, day.agrees ? T.dayAgrees : T.dayDiffers);
    box.replaceChildren(el('p', {}, T.dayOf + ' ' + day.z_number), head,
      el('ul', {}, ...day.differences.map((d) => el('li', {}, d.message))));
    box.hidden = false;
  });
}

// ---- Port mappings -----------------------------------------------------------------------

async function refreshPortMaps() {
  await run(T.portMaps, async () => {
    const data = await api('GET', '/ports');
    const body = $('port-maps').tBodies[0];
    body.replaceChildren();
    for (const m of data.mappings) {
      body.append(el('tr', {}, el('td', {}, 'COM' + m.port),
        el('td', {}, m.address || (m.value + ' — ' + T.malformed)),
        el('td', {}, m.scope === 'machine' ? T.machine : T.user),
        el('td', {}, m.scope === 'user' ? el('button', { class: 'unmap', onclick: () => unmap(m.port) }, T.unmap) : '')));
    }
    $('port-maps-none').hidden = data.mappings.length > 0;
  });
}

async function unmap(port) {
  await run(T.unmap, async () => { await api('DELETE', '/ports/' + port); await refreshPortMaps(); });
}

async function map(event) {
  event.preventDefault();
  await run(T.mapAdd, async () => {
    await api('PUT', '/ports/' + parseInt($('map-port').value, 10), { address: $('map-address').value.trim() });
    await refreshPortMaps();
  });
}

// ---- Start ---------------------------------------------------------------------------------

function askToken(error) {
  sessionStorage.removeItem(TOKEN_KEY);
  if (refreshTimer) clearInterval(refreshTimer);
  refreshTimer = null;
  $('main').hidden = true;
  $('forget-token').hidden = true;
  $('token-error').hidden = !error;
  $('token-error').textContent = error || '';
  $('token-input').value = '';
  if (!$('token-dialog').open) $('token-dialog').showModal();
}

async function start() {
  try {
    const table = await api('GET', '/errors');
    advice = new Map(table.errors.map((row) => [row.code, row]));
    await listRegisters();
  } catch (e) {
    if (!(e instanceof HubError && e.status === 401)) askToken(e.message);
    return;
  }
  $('main').hidden = false;
  $('forget-token').hidden = false;
  $('hub-state').textContent = '';
  refreshTape();
  refreshLog();
  refreshPortMaps();
  refreshFleet();
  refreshTimer = setInterval(refresh, REFRESH_MS);
}

document.documentElement.lang = lang;
for (const node of document.querySelectorAll('[data-t]')) node.textContent = T[node.dataset.t];
document.title = T.title;

$('token-form').addEventListener('submit', (event) => {
  event.preventDefault();
  sessionStorage.setItem(TOKEN_KEY, $('token-input').value);
  $('token-dialog').close();
  start();
});
$('forget-token').addEventListener('click', () => askToken(''));
$('failure-close').addEventListener('click', () => { $('failure').hidden = true; });
$('do-test-receipt').addEventListener('click', testReceipt);
$('do-x').addEventListener('click', () => report('x'));
$('do-z').addEventListener('click', () => report('z'));
$('do-cash-in').addEventListener('click', () => cash('in'));
$('do-cash-out').addEventListener('click', () => cash('out'));
$('do-clock').addEventListener('click', setClock);
$('do-taxes').addEventListener('click', showTaxes);
$('do-find').addEventListener('click', find);
$('do-log-on').addEventListener('click', () => switchLog(true));
$('do-log-off').addEventListener('click', () => switchLog(false));
$('do-log-refresh').addEventListener('click', refreshLog);
$('do-log-download').addEventListener('click', downloadLog);
$('port-map-form').addEventListener('submit', map);
$('journal-form').addEventListener('submit', (event) => searchJournal(event, false));
$('do-journal-more').addEventListener('click', () => searchJournal(null, true));
$('do-journal-csv').addEventListener('click', () => exportJournal('csv'));
$('do-journal-jsonl').addEventListener('click', () => exportJournal('jsonl'));
$('do-day').addEventListener('click', checkDay);

if (sessionStorage.getItem(TOKEN_KEY)) start(); else askToken('');
