// The main window's frame in the real application: brand, version, navigation for this
// platform, and the language switcher with its stored choice across a restart.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { startApp, removeProfile, waitFor } = require('../lib/harness');

// Each choice is its flag image, then " - " and its label.
const EN = ' - English';
const ZH = ' - 简体中文';

const navTexts = (app) =>
  app.driver.executeScript(
    'return [...document.querySelectorAll(".main-nav .ant-menu-item")].map((e) => e.textContent);',
  );
const switcherText = (app) =>
  app.driver.executeScript('return document.querySelector("[data-testid=language-switcher]")?.textContent ?? null;');

async function choose(app, text) {
  await app.driver.findElement(By.css('[data-testid=language-switcher]')).click();
  const item = await waitFor(
    () =>
      app.driver.executeScript(
        `return [...document.querySelectorAll('.ant-dropdown:not(.ant-dropdown-hidden) .ant-dropdown-menu-item')]
           .find((e) => e.textContent === arguments[0]) || null;`,
        text,
      ),
    5000,
    `menu entry ${text}`,
  );
  // The menu is still animating in; a DOM click reaches antd's handler all the same.
  await app.driver.executeScript('arguments[0].click();', item);
}

test('fresh profile: brand, version, Linux navigation, and the window turns English', async () => {
  const app = await startApp({ keepProfile: true });
  let profile;
  try {
    profile = app.profile;
    await app.switchToLabel('main');
    await waitFor(async () => (await switcherText(app)) === EN, 10000, 'the English switch');
    assert.deepEqual(await navTexts(app), ['Burn', 'History', 'Line', 'Recipes', 'Settings']);
    // The document's own frame (ui/index.html), drawn before any script ran, has given way.
    assert.equal(await app.driver.executeScript("return document.querySelectorAll('#start-frame').length;"), 0);
    const [brand, version, colour] = await app.driver.executeScript(`
      const h = document.querySelector('.main-brand');
      return [h.textContent, document.querySelector('.main-version').textContent, getComputedStyle(h).color];`);
    assert.equal(brand, 'Quarn');
    assert.equal(version, ' v1.2.0');
    assert.equal(colour, 'rgb(255, 81, 37)');
    const width = await app.driver.executeScript('return document.querySelector(".main-sidebar").getBoundingClientRect().width;');
    assert.equal(width, 120);
    // The flag is an image shipped with the interface, drawn whatever fonts the system has.
    const flag = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const img = document.querySelector('[data-testid=language-switcher] img.language-flag');
      if (!img) return done(null);
      img.decode().then(() => done({ width: img.naturalWidth, height: img.naturalHeight, shown: img.getBoundingClientRect().width }),
                        (e) => done({ error: String(e) }));`);
    assert.ok(flag && flag.width > 0 && flag.height > 0 && flag.shown > 0, `the switcher's flag image: ${JSON.stringify(flag)}`);

    // Choosing Chinese switches every text at once and is stored.
    await choose(app, ZH);
    await waitFor(async () => (await navTexts(app))[0] === '烧  录', 5000, 'Chinese navigation');
    assert.deepEqual(await navTexts(app), ['烧  录', '历  史', '产  线', '配  方', '设  置']);
    assert.equal(await switcherText(app), ZH);
    await waitFor(async () => (await app.invoke('load_language')) === 'zh-CN', 5000, 'the stored choice');
  } finally {
    await app.stop();
  }

  // The next start keeps Chinese.
  const again = await startApp({ profile });
  try {
    await again.switchToLabel('main');
    await waitFor(async () => (await switcherText(again)) === ZH, 10000, 'the Chinese switch');
    // Give the load a moment to settle, then the texts are still Chinese.
    await waitFor(async () => (await navTexts(again))[0] === '烧  录', 5000, 'Chinese navigation');
    assert.equal(await again.invoke('load_language'), 'zh-CN');
  } finally {
    await again.stop();
    removeProfile(profile);
  }
});
