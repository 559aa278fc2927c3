// The page in the player's language: Debian's Chromium with its language
// set to Japanese and to English (Playwright's locale, which is what
// navigator.languages gives first). The page's own texts, the error box and
// the game's own message for the same bad file, each in one language.
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/language.test.mjs
// (scripts/test-web.sh runs it.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freshPage, serverAndBrowser, waitForGame } from './harness.mjs';

const env = serverAndBrowser();
const HISCORE = '/quarnel/saitoku.dat';

// What a player of each language sees, written out.
const LANGUAGES = [
  {
    locale: 'ja-JP',
    lang: 'ja',
    help: 'スペースキーか長押しで、きねの合間にこねる。Enter かボタンで再スタート。',
    restart: '再スタート (Enter)',
    label: 'Quarnel: 餅つきの庭。左の猫がこね、右の猫がきねを振り下ろす',
    title: 'Quarnel: エラー',
    ok: 'OK',
    bad: `${HISCORE}: "abc" は整数ではありません。0 からやり直すには、このファイルを消すか、0 と書いてください。`,
  },
  {
    locale: 'en-US',
    lang: 'en',
    help: 'Hold Space, or touch and hold the game, to knead between the strikes. Enter, or the button, starts again.',
    restart: 'Restart (Enter)',
    label: 'Quarnel: the festival yard, where the left cat kneads and the right cat swings the mallet',
    title: 'Quarnel: error',
    ok: 'OK',
    bad: `${HISCORE}: "abc" is not a whole number. To start again from 0, delete it or write 0 in it`,
  },
];

for (const l of LANGUAGES) {
  test(`${l.locale}: the page and its error box in that language alone`, async () => {
    const { context, page } = await freshPage(env.browser, { locale: l.locale });
    try {
      await page.goto(env.server.url);
      await waitForGame(page);
      assert.equal(await page.evaluate(() => navigator.languages[0]), l.locale);
      assert.equal(await page.evaluate(() => document.documentElement.lang), l.lang);
      assert.equal((await page.locator('#quarnel-help').textContent()).trim(), l.help);
      assert.ok(await page.getByRole('button', { name: l.restart }).isVisible());
      assert.equal(await page.getByRole('img').getAttribute('aria-label'), l.label);
      // The same bad file, found at the next Enter.
      await page.evaluate((file) => FS.writeFile(file, 'abc\n'), HISCORE);
      await page.keyboard.press('Enter');
      const box = page.getByRole('alertdialog');
      await box.waitFor({ state: 'visible', timeout: 10000 });
      assert.equal(await page.locator('#quarnel-error-title').textContent(), l.title);
      assert.equal(await page.locator('#quarnel-error-message').textContent(), l.bad);
      assert.equal(await box.getByRole('button').textContent(), l.ok);
    } finally {
      await context.close();
    }
  });
}

test('ja-JP: a picture the browser cannot read is told in Japanese, without its English reason', async () => {
  const { context, page } = await freshPage(env.browser, { locale: 'ja-JP' });
  try {
    await page.route('**/back.jpg', (route) => route.fulfill({ status: 200, body: 'this is not a picture' }));
    await page.goto(env.server.url);
    const box = page.getByRole('alertdialog');
    await box.waitFor({ state: 'visible', timeout: 10000 });
    assert.match(await page.locator('#quarnel-error-message').textContent(),
      /^(\/quarnel\/)?back\.jpg: 画像を読み込めません: ブラウザーがデコードできる画像ではありません$/);
  } finally {
    await context.close();
  }
});
