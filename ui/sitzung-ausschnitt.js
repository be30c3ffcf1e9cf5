// The viewer page's screenshot of the device's screen: a toolbar button with its menu of the three
// ways ("ablegen" in the screenshot folder, "speichern" where the user chooses, "senden" to the device
// as a file), the window's shortcut, and a line that says where the picture went. The picture is the
// newest one of the device at the device's full resolution: the window's own where the window draws the
// picture, else the page's from "bild".
(function () {
  'use strict';

  var seite = window.vynSitzung;
  var TEXTE = {
    de: {
      knopf: 'Bildschirmfoto',
      tipp: 'Bildschirmfoto des Geräts (Druck-Taste: gleich ablegen)',
      ablegen: 'Im Ordner „Screenshots“ ablegen', speichern: 'Speichern unter …', senden: 'An das Gerät senden',
      abgelegt: 'Bildschirmfoto abgelegt: ', gespeichert: 'Bildschirmfoto gespeichert: ',
      gesendet: 'Bildschirmfoto wird an das Gerät gesendet (siehe Dateien).',
      keinBild: 'Noch kein Bild des Geräts für ein Bildschirmfoto.',
      schreiben: 'Das Bildschirmfoto konnte nicht geschrieben werden.', zeigen: 'Zeigen', schliessen: 'Schließen'
    },
    en: {
      knopf: 'Screenshot',
      tipp: 'Screenshot of the device (Print key: keep it at once)',
      ablegen: 'Keep in the “Screenshots” folder', speichern: 'Save as …', senden: 'Send to the device',
      abgelegt: 'Screenshot kept: ', gespeichert: 'Screenshot saved: ',
      gesendet: 'The screenshot is being sent to the device (see Files).',
      keinBild: 'No picture of the device yet for a screenshot.',
      schreiben: 'The screenshot could not be written.', zeigen: 'Show', schliessen: 'Close'
    }
  };
  function text(schluessel) { return (TEXTE[seite.sprache()] || TEXTE.de)[schluessel]; }
  function $(id) { return document.getElementById(id); }

  var knopf = document.createElement('button');
  knopf.type = 'button';
  knopf.id = 'kAusschnitt';
  knopf.setAttribute('aria-haspopup', 'menu');
  $('leiste').insertBefore(knopf, $('kVollbild'));

  var menue = document.createElement('div');
  menue.id = 'ausschnittMenue';
  // Over the picture: a window that paints the picture itself leaves the menu's place out.
  menue.className = 'ausschnittMenue ueberBild';
  menue.setAttribute('role', 'menu');
  menue.hidden = true;
  ['ablegen', 'speichern', 'senden'].forEach(function (aktion) {
    var k = document.createElement('button');
    k.type = 'button';
    k.setAttribute('role', 'menuitem');
    k.setAttribute('data-aktion', aktion);
    k.addEventListener('click', function () {
      menueZeigen(false);
      aufnehmen(aktion);
    });
    menue.appendChild(k);
  });
  document.body.appendChild(menue);

  var meldung = document.createElement('div');
  meldung.id = 'ausschnittMeldung';
  meldung.className = 'hinweis';
  meldung.hidden = true;
  var meldungText = document.createElement('span');
  var zeigen = document.createElement('button');
  zeigen.type = 'button';
  var zu = document.createElement('button');
  zu.type = 'button';
  zu.className = 'zu';
  zu.textContent = '×';
  zu.addEventListener('click', function () { meldung.hidden = true; });
  meldung.appendChild(meldungText);
  meldung.appendChild(zeigen);
  meldung.appendChild(zu);
  $('hinweise').appendChild(meldung);
  var gezeigterPfad = null;
  zeigen.addEventListener('click', function () {
    if (gezeigterPfad) seite.senden('zeigeDatei', { pfad: gezeigterPfad });
  });

  function melden(inhalt, pfad) {
    meldungText.textContent = inhalt + (pfad || '');
    gezeigterPfad = pfad || null;
    zeigen.hidden = !pfad;
    meldung.hidden = false;
  }

  function menueZeigen(an) {
    menue.hidden = !an;
    if (an) {
      var r = knopf.getBoundingClientRect();
      menue.style.left = Math.max(4, Math.min(r.left, window.innerWidth - menue.offsetWidth - 4)) + 'px';
      menue.style.top = r.bottom + 4 + 'px';
    }
    if (seite.ueberBildGeaendert) seite.ueberBildGeaendert();
  }
  knopf.addEventListener('click', function () { menueZeigen(menue.hidden); });
  document.addEventListener('mousedown', function (e) {
    if (!menue.hidden && !menue.contains(e.target) && e.target !== knopf) menueZeigen(false);
  });

  // The size of the device's display that is shown: the picture may come smaller (a quality that
  // scales), the screenshot is of the screen as it is there.
  function hostGroesse(bild) {
    var start = seite.start() || {};
    var nr = Number(seite.einst().monitor) || 0;
    var liste = Array.isArray(start.monitore) ? start.monitore : [];
    var m = liste.filter(function (x) { return x && x.nr === nr; })[0] || liste[nr];
    if (m && Number.isInteger(m.breite) && Number.isInteger(m.hoehe) && m.breite > 0 && m.hoehe > 0 &&
        m.breite <= 16384 && m.hoehe <= 16384) {
      return { breite: m.breite, hoehe: m.hoehe };
    }
    return { breite: bild.width, hoehe: bild.height };
  }

  function alsBase64(puffer) {
    var bytes = new Uint8Array(puffer);
    var teile = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      teile.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(teile.join(''));
  }

  // The newest picture as PNG text; null when there is none yet. Where the window draws the picture it
  // gives its own (an empty text here), not a JPEG of it.
  function bildAlsPng() {
    if ((seite.start() || {}).eigenesBild === true) return Promise.resolve('');
    return fetch('bild?n=0', { cache: 'no-store' }).then(function (antwort) {
      if (!antwort || antwort.status !== 200) return null;
      return antwort.blob().then(createImageBitmap).then(function (bild) {
        var groesse = hostGroesse(bild);
        var leinwand = document.createElement('canvas');
        leinwand.width = groesse.breite;
        leinwand.height = groesse.hoehe;
        var g = leinwand.getContext('2d');
        g.imageSmoothingQuality = 'high';
        g.drawImage(bild, 0, 0, groesse.breite, groesse.hoehe);
        return new Promise(function (fertig) { leinwand.toBlob(fertig, 'image/png'); });
      }).then(function (png) { return png ? png.arrayBuffer().then(alsBase64) : null; });
    }).catch(function () { return null; });
  }

  var laeuft = false;
  function aufnehmen(aktion) {
    if (laeuft) return;
    laeuft = true;
    bildAlsPng().then(function (png) {
      if (png === null) return { fehler: 'bild' };
      return seite.fragen('ausschnitt', png ? { aktion: aktion, png: png } : { aktion: aktion });
    }).then(function (a) {
      laeuft = false;
      if (!a || typeof a !== 'object') return;  // the save dialog was cancelled
      if (a.gesendet === true) melden(text('gesendet'));
      else if (typeof a.pfad === 'string') melden(text(aktion === 'speichern' ? 'gespeichert' : 'abgelegt'), a.pfad);
      else melden(text(a.fehler === 'bild' ? 'keinBild' : 'schreiben'));
    });
  }

  function texteSetzen() {
    knopf.textContent = text('knopf');
    knopf.title = text('tipp');
    var punkte = menue.querySelectorAll('[data-aktion]');
    for (var i = 0; i < punkte.length; i++) punkte[i].textContent = text(punkte[i].getAttribute('data-aktion'));
    zeigen.textContent = text('zeigen');
    zu.title = text('schliessen');
  }

  seite.auf('start', texteSetzen);
  // The window's shortcut, which it keeps from the device: keep a screenshot at once.
  seite.auf('ausschnittTaste', function () { aufnehmen('ablegen'); });
  texteSetzen();
})();
