// The table of player situations (tests/situations.json) in Debian's
// Chromium, its windows on a private Xvfb.
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/engines/chromium.test.mjs
import { situations } from '../situations.mjs';
import { openPuppeteer } from './puppeteer.mjs';

situations('chromium', () => openPuppeteer('chromium'));
