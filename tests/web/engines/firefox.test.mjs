// The table of player situations (tests/situations.json) in Firefox ESR,
// headless, over WebDriver BiDi, and
// the page's own checks there (page-checks.mjs).
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/engines/firefox.test.mjs
import { situations } from '../situations.mjs';
import { pageChecks } from './page-checks.mjs';
import { openPuppeteer } from './puppeteer.mjs';

situations('firefox', () => openPuppeteer('firefox'));
pageChecks('firefox', () => openPuppeteer('firefox'), { touch: true });
