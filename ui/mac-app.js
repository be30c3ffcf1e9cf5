// The desktop layer of the main page, added by the program as an extra script at document end. The
// page works without it; with it, the page behaves like a window of the program rather than a site:
// no page zoom by keyboard or wheel, no reload that would drop what the user typed, and Ctrl+, opens
// the settings as the program's menu does.
(function () {
  'use strict';
  document.documentElement.classList.add('app');
  window.addEventListener('keydown', function (e) {
    const strg = e.ctrlKey || e.metaKey;
    if (e.key === 'F5' || (strg && (e.key === 'r' || e.key === 'R'))) { e.preventDefault(); return; }
    if (strg && ['+', '-', '=', '0'].includes(e.key)) { e.preventDefault(); return; }
    if (strg && e.key === ',' && typeof window.zeigen === 'function') {
      e.preventDefault();
      window.seite = 'einstellungen';
      window.zeigen();
    }
  }, true);
  window.addEventListener('wheel', function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false, capture: true });
})();
