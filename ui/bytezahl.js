// Byte counts as every view of the program shows them, the same rules as the native views' formatter
// on both sides of a session: decimal units (1 kB = 1000 bytes), at most one decimal place, the
// language's decimal mark (German when the language is not "en"), a negative count as 0.
(function () {
  'use strict';

  var EINHEITEN = ['kB', 'MB', 'GB', 'TB', 'PB', 'EB'];

  window.vynBytezahl = function (bytes, sprache) {
    var deutsch = sprache !== 'en';
    var n = Math.max(0, Math.floor(Number(bytes) || 0));
    if (n < 1000) return n + ' ' + (deutsch ? 'Byte' : (n === 1 ? 'byte' : 'bytes'));
    // Tenths of the unit as a whole number, rounded before the unit is chosen: 999 950 bytes read "1 MB".
    var wert = n / 1000;
    var stufe = 0;
    while (Math.round(wert * 10) >= 10000 && stufe + 1 < EINHEITEN.length) {
      wert /= 1000;
      stufe++;
    }
    var zehntel = Math.round(wert * 10);
    var zahl = String(Math.floor(zehntel / 10));
    if (zehntel % 10 !== 0) zahl += (deutsch ? ',' : '.') + (zehntel % 10);
    return zahl + ' ' + EINHEITEN[stufe];
  };
})();
