// On a desktop whose only fonts are those the package depends on, the Chinese interface draws
// every character of its catalogue from a real glyph (no empty boxes), and the language
// switcher's flags are images. fontconfig is pointed at a configuration that lists only the
// font folders of the package's font dependency (read from cmake/Packaging.cmake).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { burnPageReady } = require('./partitions-ui');
const { chooseLanguage } = require('./firstrun-common');
const { catalogueCharacters } = require('../../tools/fonts/catalogue-coverage');

const REPO = path.resolve(__dirname, '..', '..');

function fontDependencies() {
  const packaging = fs.readFileSync(path.join(REPO, 'cmake', 'Packaging.cmake'), 'utf8');
  const depends = /set\(CPACK_DEBIAN_APP_PACKAGE_DEPENDS\s+"?([^")]*)"?\)/.exec(packaging);
  return (depends ? depends[1] : '').split(/[,\s]+/).filter((name) => name.startsWith('fonts-'));
}

/** A fontconfig file that sees only the fonts of `packages` (as installed on this machine). */
function fontconfigFor(packages, folder) {
  const files = execFileSync('dpkg', ['-L', ...packages], { encoding: 'utf8' })
    .split('\n')
    .filter((f) => /\.(ttf|ttc|otf)$/.test(f));
  const dirs = [...new Set(files.map((f) => path.dirname(f)))];
  const file = path.join(folder, 'fonts.conf');
  fs.writeFileSync(file, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
${dirs.map((d) => `  <dir>${d}</dir>`).join('\n')}
  <cachedir>${path.join(folder, 'cache')}</cachedir>
</fontconfig>
`);
  return { file, dirs };
}

// Draws each character in the font of the page's labels and compares the pixels with those of
// characters no font here has (private-use code points): equal pixels mean a missing glyph.
// The page's own texts are added to the catalogue's characters.
const MISSING_GLYPHS = `
  const [chars, controls] = arguments;
  const label = document.querySelector('.burn-form .ant-form-item-label label') || document.body;
  const style = getComputedStyle(label);
  const font = style.fontSize + ' ' + style.fontFamily;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 48;
  const g = canvas.getContext('2d', { willReadFrequently: true });
  const draw = (ch) => {
    g.clearRect(0, 0, 48, 48);
    g.font = font;
    g.fillStyle = '#000';
    g.textBaseline = 'middle';
    g.fillText(ch, 8, 24);
    return g.getImageData(0, 0, 48, 48).data.join(',');
  };
  const tofu = new Set(['\\u{E000}', '\\u{E123}', '\\u{F8FF}'].map(draw));
  const pageChars = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) for (const ch of walker.currentNode.data) if (ch.codePointAt(0) > 0x20) pageChars.add(ch);
  const all = [...new Set([...chars, ...pageChars])];
  return {
    font,
    checked: all.length,
    missing: all.filter((ch) => tofu.has(draw(ch))),
    controlsMissing: controls.filter((ch) => tofu.has(draw(ch))),
  };`;

test('the Chinese burn page draws every catalogue character with the fonts the package depends on', async () => {
  const packages = fontDependencies();
  assert.ok(packages.length > 0, 'the package depends on a font package');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-fonts-'));
  const { file, dirs } = fontconfigFor(packages, folder);
  assert.ok(dirs.length > 0, `${packages.join(', ')} installed (scripts/setup installs it)`);
  const app = await startApp({ env: { FONTCONFIG_FILE: file } });
  try {
    await burnPageReady(app);
    await chooseLanguage(app, 'zh-CN');
    await waitFor(async () => (await app.driver.findElements(By.css('.burn-form .ant-form-item-label label'))).length > 0, 5000, 'the form labels');

    const chars = catalogueCharacters(path.join(REPO, 'ui', 'src', 'locales', 'zh-CN.json')).map((cp) => String.fromCodePoint(cp));
    // Controls that no Chinese text font has (a Linear B syllable and a playing card): the
    // comparison must find them missing, or it finds nothing at all.
    const controls = ['\u{10000}', '\u{1F0A1}'];
    const result = await app.driver.executeScript(MISSING_GLYPHS, chars, controls);
    assert.deepEqual(result.controlsMissing, controls, `the comparison detects missing glyphs (font ${result.font})`);
    assert.ok(result.checked >= chars.length);
    assert.deepEqual(result.missing, [], `characters drawn as empty boxes with only ${packages.join(', ')} (font ${result.font})`);

    // The flags are images, drawn whatever fonts there are.
    const flag = await app.driver.executeScript(
      "const i = document.querySelector('[data-testid=language-switcher] img.language-flag'); return i && i.complete ? i.naturalWidth : 0;",
    );
    assert.ok(flag > 0, 'the switcher shows its flag image');
  } finally {
    await app.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
