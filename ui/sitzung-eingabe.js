// The viewer page's input and its talk with the other device: pointer and keys over the picture (while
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

  // ---- Key codes: what Windows reports for a key on the layout it carries ----

  // Keys that mean the same wherever they sit: named by their position.
  var NACH_ORT = {
    Backspace: 8, Tab: 9, Enter: 13, NumpadEnter: 13, ShiftLeft: 16, ShiftRight: 16, ControlLeft: 17,
    ControlRight: 17, AltLeft: 18, Pause: 19, CapsLock: 20, Escape: 27, Space: 32, PageUp: 33, PageDown: 34,
    End: 35, Home: 36, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, PrintScreen: 44, Insert: 45,
    Delete: 46, MetaLeft: 91, OSLeft: 91, MetaRight: 92, OSRight: 92, ContextMenu: 93, NumpadMultiply: 106,
    NumpadAdd: 107, NumpadSubtract: 109, NumpadDecimal: 110, NumpadDivide: 111, NumLock: 144, ScrollLock: 145,
    AudioVolumeMute: 173, AudioVolumeDown: 174, AudioVolumeUp: 175
  };
  (function () {
    var i;
    for (i = 0; i <= 9; i++) {
      NACH_ORT['Digit' + i] = 48 + i;
      NACH_ORT['Numpad' + i] = 96 + i;
    }
    for (i = 1; i <= 24; i++) NACH_ORT['F' + i] = 111 + i;
  })();

  // The keys between the letters by the character they carry alone: the US layout's and the German
  // layout's, as Windows codes them there.
  var NACH_ZEICHEN = {
    ';': 186, '=': 187, ',': 188, '-': 189, '.': 190, '/': 191, '`': 192, '[': 219, '\\': 220, ']': 221,
    '\'': 222, 'ü': 186, '+': 187, '#': 191, 'ö': 192, 'ß': 219, '^': 220, '´': 221, 'ä': 222, '<': 226
  };

  // Where no character tells (a dead key, or Shift or AltGr held before the key was seen alone): the
  // German layout's code of that position, which the host puts back on the same position.
  var DEUTSCH_NACH_ORT = {
    BracketLeft: 186, BracketRight: 187, Comma: 188, Slash: 189, Period: 190, Backslash: 191, Semicolon: 192,
    Minus: 219, Backquote: 220, Equal: 221, Quote: 222, IntlBackslash: 226
  };

  // The character each key gave without Shift and AltGr, as far as it was seen.
  var grundzeichen = {};

  // The engine does not always report AltGr as a modifier state of the keys typed with it: the page
  // keeps it itself.
  var altGrUnten = false;

  function altGr(e) { return altGrUnten || !!(e.getModifierState && e.getModifierState('AltGraph')); }

  function vkFuer(e) {
    var code = e.code || '';
    var key = e.key || '';
    if (key === 'AltGraph') altGrUnten = e.type === 'keydown';
    var allein = !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey && !altGr(e);
    if (key.length === 1 && allein) grundzeichen[code] = key.toLowerCase();
    // AltGr stays the right Alt key, so the host's layout reaches the same third level.
    if (code === 'AltRight') return key === 'AltGraph' ? 165 : 18;
    if (NACH_ORT[code]) return NACH_ORT[code];
    var zeichen = grundzeichen[code];
    if (/^Key[A-Z]$/.test(code)) {
      // By the letter the layout puts there (a German Z sits where a US Y does); with AltGr ("@") by
      // what the key gave alone, else by its position.
      var buchstabe = /^[a-z]$/i.test(key) ? key : (/^[a-z]$/.test(zeichen || '') ? zeichen : code.charAt(3));
      return buchstabe.toUpperCase().charCodeAt(0);
    }
    if (zeichen && NACH_ZEICHEN[zeichen]) return NACH_ZEICHEN[zeichen];
    if (DEUTSCH_NACH_ORT[code]) return DEUTSCH_NACH_ORT[code];
    // Keys outside the tables: the engine's code, when it has one.
    var k = e.keyCode | 0;
    return k >= 1 && k <= 255 ? k : 0;
  }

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
  // Keys down on this page, by position: a press of one already down is the key repeating.
  var unten = {};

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
    var dialog = $('textDialog');
    if (!dialog.hidden) {
      var d = dialog.getBoundingClientRect();
      feld.luecken.push(rechteck(d.left, d.top, d.width, d.height));
    }
    var neu = JSON.stringify(feld);
    if (neu === gemeldet) return;
    gemeldet = neu;
    S.senden('zeigerFeld', feld);
  }

  bild.addEventListener('load', feldMelden);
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

  function eigeneEingabe(ziel) {
    return ziel && ziel.closest && ziel.closest('input, textarea, select, button, .chat, .textDialog');
  }

  function taste(e, runter) {
    if (!steuern() || eigeneEingabe(e.target)) return;
    var vk = vkFuer(e);
    e.preventDefault();
    if (!vk) return;
    var schonUnten = !!unten[e.code];
    if (runter) unten[e.code] = true; else delete unten[e.code];
    // A host of this program repeats a held key itself, as a local keyboard would; its repeats from
    // here would come twice.
    if (runter && (e.repeat || schonUnten) && start().typ === 'mac') return;
    S.senden('taste', { vk: vk, r: runter });
  }

  document.addEventListener('keydown', function (e) { taste(e, true); });
  document.addEventListener('keyup', function (e) { taste(e, false); });
  // The window lets go of what was held when it loses the focus; the page forgets it.
  window.addEventListener('blur', function () { unten = {}; altGrUnten = false; });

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

  // For tests: the key code a key event gives.
  S.vkFuer = vkFuer;
})();
