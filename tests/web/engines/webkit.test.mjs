// The table of player situations (tests/situations.json) in WebKitGTK's
// MiniBrowser through WebKitWebDriver, on a private Xvfb, and
// the page's own checks there (page-checks.mjs).
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/engines/webkit.test.mjs
import { situations } from '../situations.mjs';
import { pageChecks } from './page-checks.mjs';
import { openWebKit } from './webdriver.mjs';

situations('webkit', openWebKit);
pageChecks('webkit', openWebKit, { touch: false });
