// The table of player situations (tests/situations.json) in Firefox ESR,
// headless, over WebDriver BiDi.
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/engines/firefox.test.mjs
import { situations } from '../situations.mjs';
import { openPuppeteer } from './puppeteer.mjs';

situations('firefox', () => openPuppeteer('firefox'));
