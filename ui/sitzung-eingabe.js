// The viewer page's input and its talk with the other device: where the pointer steers the picture (while
// steering is on), key combinations, the host's help window, the display to show, a text for the
// host's clipboard, and the chat. Builds on sitzung.js (window.vynSitzung). Every text that comes from
// the other device is set as text, never as markup.
(function () {
  'use strict';

  var S = window.vynSitzung;
  if (!S) return;

  var TEXTE = {
    de: {
      monitor: 'Bildschirm', haupt: 'Hauptbildschirm', gastMin: 'Hilfefenster ausblenden',
      gastVor: 'Hilfefenster zeigen', textSenden: 'Text senden', chat: 'Chat', senden: 'Senden',
      abbrechen: 'Abbrechen', textHinweis: 'Text für die Zwischenablage des Geräts:',
      kombi: 'Tastenkombination …', windows: 'Windows', mac: 'Mac'
    },
    en: {
      monitor: 'Display', haupt: 'Main display', gastMin: 'Hide help window', gastVor: 'Show help window',
      textSenden: 'Send text', chat: 'Chat', senden: 'Send', abbrechen: 'Cancel',
      textHinweis: 'Text for the device\'s clipboard:', kombi: 'Key combination …', windows: 'Windows', mac: 'Mac'
    }
  };

  // The combinations the window knows, with what they do, by group.
  var KOMBIS = [
    ['windows', [
      ['sperren', 'Sperren (Win+L)', 'Lock (Win+L)'],
      ['win', 'Windows-Taste', 'Windows key'],
      ['alttab', 'Alt+Tab', 'Alt+Tab'],
      ['taskmgr', 'Task-Manager (Strg+Umschalt+Esc)', 'Task Manager (Ctrl+Shift+Esc)'],
      ['desktop', 'Desktop (Win+D)', 'Desktop (Win+D)'],
      ['explorer', 'Explorer (Win+E)', 'Explorer (Win+E)'],
      ['ausfuehren', 'Ausführen (Win+R)', 'Run (Win+R)'],
      ['einstellungen', 'Einstellungen (Win+I)', 'Settings (Win+I)'],
      ['winx', 'Schnellmenü (Win+X)', 'Quick menu (Win+X)'],
      ['snip', 'Bildausschnitt (Win+Umschalt+S)', 'Snip (Win+Shift+S)'],
      ['druck', 'Druck', 'Print Screen'],
      ['winv', 'Zwischenablage-Verlauf (Win+V)', 'Clipboard history (Win+V)'],
      ['emoji', 'Emoji (Win+.)', 'Emoji (Win+.)'],
      ['altf4', 'Alt+F4', 'Alt+F4']
    ]],
    ['mac', [
      ['mac-cmdtab', 'Programm wechseln (⌘Tab)', 'Switch apps (⌘Tab)'],
      ['mac-spotlight', 'Suche (⌘Leertaste)', 'Search (⌘Space)'],
      ['mac-mission', 'Alle Fenster (⌃↑)', 'All windows (⌃↑)'],
      ['mac-apps', 'Programmfenster (⌃↓)', 'App windows (⌃↓)'],
      ['mac-schreibtisch', 'Schreibtisch (⌘F11)', 'Desktop (⌘F11)'],
      ['mac-finder', 'Dateisuche (⌘⌥Leertaste)', 'File search (⌘⌥Space)'],
      ['mac-beenden', 'Beenden (⌘Q)', 'Quit (⌘Q)'],
      ['mac-fenster', 'Fenster schließen (⌘W)', 'Close window (⌘W)'],
      ['mac-ausblenden', 'Ausblenden (⌘H)', 'Hide (⌘H)'],
      ['mac-sofortbeenden', 'Sofort beenden (⌘⌥Esc)', 'Force quit (⌘⌥Esc)'],
      ['mac-bildschirmfoto', 'Bildschirmfoto (⌘⇧4)', 'Screenshot (⌘⇧4)'],
      ['mac-ausschnitt', 'Bildschirmfoto-Werkzeug (⌘⇧5)', 'Screenshot tool (⌘⇧5)'],
      ['mac-einstellungen', 'Einstellungen (⌘,)', 'Settings (⌘,)'],
      ['mac-sperren', 'Sperren (⌃⌘Q)', 'Lock (⌃⌘Q)']
    ]]
  ];

  // ---- State ----

  function $(id) { return document.getElementById(id); }
  function text(k) { return (TEXTE[S.sprache()] || TEXTE.de)[k]; }
  function start() { return S.start() || {}; }
  // The switch as the user set it, at once: the window's answer with the new settings comes later.
  function steuern() {
    var schalter = $('kSteuern');
    return (schalter ? schalter.checked : S.einst().steuern !== false) && !S.beendet();
  }

  var flaeche = $('flaeche');
  var bild = $('bild');

  function texteSetzen() {
    var alle = document.querySelectorAll('[data-etext]');
    for (var i = 0; i < alle.length; i++) alle[i].textContent = text(alle[i].getAttribute('data-etext'));
    kombisZeigen();
  }

  // ---- Pointer ----

  // The size of the host's display as its last decoded picture showed it. While the next picture loads
  // (every few frames, and after each move, since the pointer is part of the picture) the engine reports
  // no size at all: the display has not changed, so the pointer maps as before rather than being lost.
  var groesse = { b: 0, h: 0 };

  function bildGroesse() {
    if (bild.naturalWidth > 0 && bild.naturalHeight > 0) groesse = { b: bild.naturalWidth, h: bild.naturalHeight };
    return groesse;
  }
  bild.addEventListener('load', bildGroesse);

  // The rectangle the host's display fills on the page: the whole picture as shown, whether fitted or 1:1.
  function bildRechteck() {
    var r = bild.getBoundingClientRect();
    var g = bildGroesse();
    var nb = g.b;
    var nh = g.h;
    if (!nb || !nh) return null;
    // 1:1 the picture has its own size, which a picture still loading does not have yet.
    if (S.einst().anpassen === 'original') return { x: r.left, y: r.top, b: nb, h: nh };
    var massstab = Math.min(r.width / nb, r.height / nh);
    var b = nb * massstab;
    var h = nh * massstab;
    return { x: r.left + (r.width - b) / 2, y: r.top + (r.height - h) / 2, b: b, h: h };
  }

  // The window takes the pointer over the picture from the window system as it comes (the engine
  // would hand each move to the page only with its next drawing, a frame or more late) and maps it by
  // what the page tells it here: where the host's display is shown, the part of the page that steers
  // it (without scroll bars), what lies over that part, and whether steering is on. Told on every
  // change, and looked at again with every picture.
  var gemeldet = '';

  function rechteck(x, y, b, h) { return { x: x, y: y, b: b, h: h }; }

  function feldMelden() {
    var feld = { an: steuern(), luecken: [] };
    var r = bildRechteck();
    if (r && r.b > 0 && r.h > 0) feld.bild = rechteck(r.x, r.y, r.b, r.h);
    var f = flaeche.getBoundingClientRect();
    feld.flaeche = rechteck(f.left + flaeche.clientLeft, f.top + flaeche.clientTop, flaeche.clientWidth,
      flaeche.clientHeight);
    // What of the page lies over the picture; a window that paints the picture itself leaves it out
    // there. The end note counts by its text alone, so the last picture stays in sight around it.
    var ueber = [$('textDialog'), $('ende').hidden ? null : $('ende').firstElementChild];
    Array.prototype.push.apply(ueber, document.querySelectorAll('.ueberBild'));
    ueber.forEach(function (el) {
      if (!el || el.hidden || !el.getClientRects().length) return;
      var d = el.getBoundingClientRect();
      feld.luecken.push(rechteck(d.left, d.top, d.width, d.height));
    });
    var neu = JSON.stringify(feld);
    if (neu === gemeldet) return;
    gemeldet = neu;
    S.senden('zeigerFeld', feld);
  }

  bild.addEventListener('load', feldMelden);
  // Parts of other scripts that open over the picture (class ueberBild) say so when they open or close.
  S.ueberBildGeaendert = feldMelden;
  flaeche.addEventListener('scroll', feldMelden);
  if (window.ResizeObserver) {
    var beobachter = new ResizeObserver(feldMelden);
    beobachter.observe(flaeche);
    beobachter.observe(bild);
  }
  window.addEventListener('resize', feldMelden);
  $('kSteuern').addEventListener('change', feldMelden);
  S.auf('start', feldMelden);
  S.auf('einst', feldMelden);
  S.auf('ende', feldMelden);

  // What the engine would do with the pointer over the picture while steering: no text selection, no
  // scrolling of a 1:1 picture, no menu; the press also brings the keys back from a text field.
  flaeche.addEventListener('pointerdown', function (e) {
    if (!steuern()) return;
    flaeche.focus({ preventScroll: true });
    e.preventDefault();
  });
  flaeche.addEventListener('wheel', function (e) { if (steuern()) e.preventDefault(); }, { passive: false });
  flaeche.addEventListener('contextmenu', function (e) { if (steuern()) e.preventDefault(); });
  bild.addEventListener('dragstart', function (e) { e.preventDefault(); });

  // ---- Keys ----

  // The window takes the keys for the host from the window system as they are typed, while the last
  // press was on the picture (and at the start); a press on any of the page's own parts gives them to
  // the page. So the page never forwards a key: by the time a lagging page saw one, its focus could
  // already be somewhere else.

  // ---- Toolbar: combinations, the host's help window, display, clipboard text ----

  function kombisZeigen() {
    var wahl = $('kKombi');
    wahl.textContent = '';
    var erste = document.createElement('option');
    erste.value = '';
    erste.textContent = text('kombi');
    wahl.appendChild(erste);
    var en = S.sprache() === 'en';
    KOMBIS.forEach(function (gruppe) {
      var g = document.createElement('optgroup');
      g.label = text(gruppe[0]);
      gruppe[1].forEach(function (k) {
        var o = document.createElement('option');
        o.value = k[0];
        o.textContent = en ? k[2] : k[1];
        g.appendChild(o);
      });
      wahl.appendChild(g);
    });
  }

  $('kKombi').addEventListener('change', function () {
    var name = this.value;
    this.value = '';
    if (name && steuern()) S.senden('kombi', { k: name });
    flaeche.focus({ preventScroll: true });
  });

  $('kGastMin').addEventListener('click', function () { S.senden('gastFenster', { w: 'min' }); });
  $('kGastVor').addEventListener('click', function () { S.senden('gastFenster', { w: 'vor' }); });

  function monitoreZeigen() {
    var liste = Array.isArray(start().monitore) ? start().monitore : [];
    var wahl = $('kMonitor');
    wahl.textContent = '';
    liste.forEach(function (m, i) {
      if (!m || typeof m !== 'object') return;
      var o = document.createElement('option');
      var nr = Number.isInteger(m.nr) ? m.nr : i;
      o.value = String(nr);
      var groesse = Number.isFinite(m.breite) && Number.isFinite(m.hoehe) ? ' (' + m.breite + ' × ' + m.hoehe + ')' : '';
      o.textContent = (i + 1) + groesse + (m.haupt === true ? ' – ' + text('haupt') : '');
      wahl.appendChild(o);
    });
    $('monitorWahl').hidden = wahl.options.length < 2;
    wahl.value = String(S.einst().monitor == null ? 0 : S.einst().monitor);
  }

  $('kMonitor').addEventListener('change', function () { S.einstellen({ monitor: Number(this.value) }); });

  var dialog = $('textDialog');
  $('kText').addEventListener('click', function () {
    dialog.hidden = false;
    feldMelden();
    $('textFeld').focus();
  });
  $('textAbbrechen').addEventListener('click', function () {
    dialog.hidden = true;
    feldMelden();
  });
  dialog.addEventListener('submit', function (e) {
    e.preventDefault();
    S.senden('text', { text: $('textFeld').value });
    $('textFeld').value = '';
    dialog.hidden = true;
    feldMelden();
  });

  // ---- Chat ----

  function chatZeile(inhalt, eigen) {
    var li = document.createElement('li');
    li.textContent = inhalt;
    if (eigen) li.className = 'eigen';
    var liste = $('chatZeilen');
    liste.appendChild(li);
    liste.scrollTop = liste.scrollHeight;
  }

  function chatZeigen(an) {
    $('chat').hidden = !an;
    $('kChat').classList.toggle('aktiv', an);
    if (an) $('kChat').classList.remove('neu');
  }

  $('kChat').addEventListener('click', function () {
    var an = $('chat').hidden;
    chatZeigen(an);
    S.einst().chatOffen = an;
    S.senden('chatOffen', { an: an });
    if (an) $('chatEingabe').focus();
  });

  $('chatForm').addEventListener('submit', function (e) {
    e.preventDefault();
    var zeile = $('chatEingabe').value;
    if (!zeile.trim()) return;
    S.senden('chat', { text: zeile });
    chatZeile(zeile, true);
    $('chatEingabe').value = '';
  });

  S.auf('chat', function (d) {
    if (typeof d !== 'string') return;
    chatZeile(d, false);
    if ($('chat').hidden) $('kChat').classList.add('neu');
  });

  S.auf('start', function () {
    texteSetzen();
    monitoreZeigen();
    chatZeigen(S.einst().chatOffen === true);
  });
  S.auf('einst', function (einst) {
    document.body.classList.toggle('steuern', einst.steuern !== false);
    $('kMonitor').value = String(einst.monitor == null ? 0 : einst.monitor);
  });

  texteSetzen();
})();
