// The console's fleet table in a real browser (Debian's Chromium driven by
// playwright-core): signs in to a shop's hub and prints the table's rows
// as JSON, for fleet_e2e.py to hold against the run it made.
//   NODE_PATH=tests/console/node_modules node fleet_console.js URL TOKEN ROWS
'use strict';

const { chromium } = require('playwright-core');

async function main() {
  const [url, token, rows] = process.argv.slice(2);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  try {
    const page = await browser.newPage({ locale: 'en-GB' });
    await page.goto(url);
    await page.waitForSelector('#token-dialog[open]');
    await page.fill('#token-input', token);
    await page.click('#token-ok');
    await page.waitForFunction((n) => {
      const section = document.getElementById('fleet-section');
      return section && !section.hidden && document.querySelectorAll('#fleet-table tbody tr').length >= n;
    }, Number(rows), { timeout: 60000 });
    const table = await page.$$eval('#fleet-table tr', (trs) =>
      trs.map((tr) => Array.from(tr.children).map((c) => c.textContent.trim())));
    process.stdout.write(JSON.stringify(table) + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((e) => { process.stderr.write(String(e && e.stack || e) + '\n'); process.exit(1); });
