// The viewer page: shows the host, its picture and the session's end, and turns the toolbar into the
// window's commands. Every text that comes from the other device is set as text, never as markup.
(function () {
  'use strict';

  var TEXTE = {
    de: {
      qualitaet: 'Qualität', hoch: 'Hoch', mittel: 'Mittel', schnell: 'Schnell', fps: 'Bilder/s',
      einpassen: 'Einpassen', original: 'Originalgröße', ablage: 'Zwischenablage', steuern: 'Steuern',
      vollbild: 'Vollbild', trennen: 'Trennen', warten: 'Warte auf das erste Bild …',
      ende: 'Verbindung beendet', gesperrt: 'Der Bildschirm des Geräts ist gesperrt.',
      statistik: function (s) {
        return s.fps + ' Bilder/s · ' + s.kb + ' KB/s · Ping ' + (s.rtt < 0 ? '–' : s.rtt + ' ms') + ' · ' + dauer(s.dauer);
      }
    },
    en: {
      qualitaet: 'Quality', hoch: 'High', mittel: 'Medium', schnell: 'Fast', fps: 'Frames/s',
      einpassen: 'Fit', original: 'Actual size', ablage: 'Clipboard', steuern: 'Control',
      vollbild: 'Full screen', trennen: 'Disconnect', warten: 'Waiting for the first picture …',
      ende: 'Connection ended', gesperrt: 'The device\'s screen is locked.',
      statistik: function (s) {
        return s.fps + ' fps · ' + s.kb + ' KB/s · ping ' + (s.rtt < 0 ? '–' : s.rtt + ' ms') + ' · ' + dauer(s.dauer);
      }
    }
  };

  // The kind of device only where it tells the helper something, worded for a person: a host of this
  // program announces itself as "mac" whatever it runs on, so that word says nothing.
  var GERAETEARTEN = { windows: ['Windows-Gerät', 'Windows device'], linux: ['Linux-Gerät', 'Linux device'] };
  // The device's kind where it tells the helper something, in the page's language.
  function typZeigen(typ) {
    var art = Object.prototype.hasOwnProperty.call(GERAETEARTEN, typ) ? GERAETEARTEN[typ] : null;
    $('typ').textContent = art ? art[sprache === 'en' ? 1 : 0] : '';
    $('typ').hidden = !art;
  }

  var sprache = 'de';
  var einst = {};
  var beendet = false;
  var offeneAntworten = {};
  var naechsteMarke = 1;
  var startObjekt = null;
  // What the page's other scripts listen to: events by name, and "start" and "einst" for the start
  // object and every new settings object.
  var zuhoerer = {};

  function melden(name, daten) {
    (zuhoerer[name] || []).forEach(function (fn) { fn(daten); });
  }

  function $(id) { return document.getElementById(id); }
  function text(schluessel) { return (TEXTE[sprache] || TEXTE.de)[schluessel]; }

  function dauer(sekunden) {
    var s = Math.max(0, Math.floor(Number(sekunden) || 0));
    var m = Math.floor(s / 60);
    var h = Math.floor(m / 60);
    function zwei(n) { return (n < 10 ? '0' : '') + n; }
    return (h > 0 ? h + ':' + zwei(m % 60) : m) + ':' + zwei(s % 60);
  }

  // The nine digits of an ID in groups of three; anything else as it is.
  function gruppiert(id) {
    var t = String(id == null ? '' : id);
    return /^[0-9]{9}$/.test(t) ? t.slice(0, 3) + ' ' + t.slice(3, 6) + ' ' + t.slice(6) : t;
  }

  function senden(m, p) {
    window.chrome.webview.postMessage(JSON.stringify({ m: m, p: p || {} }));
  }

  // A command whose answer the page waits for.
  function fragen(m, p) {
    var r = naechsteMarke++;
    return new Promise(function (erledigt) {
      offeneAntworten[r] = erledigt;
      window.chrome.webview.postMessage(JSON.stringify({ m: m, p: p || {}, r: r }));
    });
  }

  function texteSetzen() {
    document.documentElement.lang = sprache;
    var alle = document.querySelectorAll('[data-text]');
    for (var i = 0; i < alle.length; i++) alle[i].textContent = text(alle[i].getAttribute('data-text'));
    anpassenZeigen();
  }

  function designSetzen(schluessel) {
    if (typeof schluessel === 'string' && schluessel) document.documentElement.setAttribute('data-design', schluessel);
  }

  function anpassenZeigen() {
    var original = einst.anpassen === 'original';
    $('flaeche').classList.toggle('original', original);
    $('flaeche').classList.toggle('einpassen', !original);
    // The button names the other mode, the one a click turns on.
    $('kAnpassen').textContent = text(original ? 'einpassen' : 'original');
  }

  function einstZeigen() {
    var q = ['hoch', 'mittel', 'schnell'].indexOf(einst.qualitaet) >= 0 ? einst.qualitaet : 'mittel';
    $('kQualitaet').value = q;
    var fps = Math.min(30, Math.max(5, Math.round(Number(einst.fps) || 15)));
    $('kFps').value = String(fps);
    $('fpsWert').textContent = String(fps);
    $('kAblage').checked = einst.zwischenablage === true;
    $('kSteuern').checked = einst.steuern !== false;
    anpassenZeigen();
  }

  function einstellen(aenderung) {
    fragen('einstellungen', aenderung).then(function (neu) {
      if (neu && typeof neu === 'object') {
        einst = neu;
        einstZeigen();
        melden('einst', einst);
      }
    });
  }

  function start(s) {
    if (!s || typeof s !== 'object') return;
    sprache = s.sprache === 'en' ? 'en' : 'de';
    designSetzen(s.design);
    einst = s.einst && typeof s.einst === 'object' ? s.einst : {};
    $('name').textContent = s.name == null ? '' : String(s.name);
    $('id').textContent = gruppiert(s.id);
    typZeigen(s.typ);
    document.title = 'VYN Remote – ' + (s.name == null ? '' : String(s.name));
    texteSetzen();
    einstZeigen();
    startObjekt = s;
    // A window that paints the host's picture itself leaves the page clear where the picture is, and
    // only tells the picture's size; without one the page fetches and shows the pictures.
    eigenesBild = s.eigenesBild === true;
    document.documentElement.classList.toggle('eigenesBild', eigenesBild);
    if (!eigenesBild && !holtBilder) {
      holtBilder = true;
      bilderHolen();
    }
    melden('start', s);
    melden('einst', einst);
  }

  function gesperrtZeigen(d) {
    var an = d && d.an === true;
    var feld = $('gesperrt');
    feld.hidden = !an;
    if (!an) return;
    var dienst = d.dienst;
    feld.textContent = text('gesperrt') + (typeof dienst === 'string' && dienst ? ' ' + dienst : '');
  }

  function geraetZeigen(d) {
    var feld = $('geraetInfo');
    if (!d || typeof d !== 'object') {
      feld.hidden = true;
      return;
    }
    var teile = [];
    Object.keys(d).forEach(function (k) {
      var w = d[k];
      if (w === null || typeof w === 'object') return;
      teile.push(k + ': ' + String(w));
    });
    feld.textContent = teile.join(' · ');
    feld.hidden = teile.length === 0;
  }

  function endeZeigen() {
    beendet = true;
    $('ende').hidden = false;
    $('warten').hidden = true;
  }

  function ereignis(e, d) {
    switch (e) {
      case 'antwort':
        if (d && offeneAntworten[d.r]) {
          var erledigt = offeneAntworten[d.r];
          delete offeneAntworten[d.r];
          erledigt(d.d);
        }
        break;
      case 'statistik':
        if (d && typeof d === 'object') $('statistik').textContent = text('statistik')(d);
        break;
      case 'gesperrt': gesperrtZeigen(d); break;
      case 'geraet': geraetZeigen(d); break;
      case 'design': designSetzen(d); break;
      case 'sprache': sprache = d === 'en' ? 'en' : 'de'; texteSetzen(); typZeigen((startObjekt || {}).typ); break;
      case 'ende': endeZeigen(); break;
      case 'bildGroesse': platzhalter(d); break;
      default: break;
    }
    melden(e, d);
  }

  window.chrome.webview.addEventListener('message', function (nachricht) {
    var ev;
    try { ev = JSON.parse(nachricht.data); } catch (fehler) { return; }
    if (ev && typeof ev === 'object') ereignis(ev.e, ev.d);
  });

  // The picture: a long poll for the number of the newest picture after the last number seen; the
  // picture then comes straight from the program by its address (a request with the number below it
  // is answered at once with the newest), not as a copy of the poll's answer through the engine's
  // blob store. The poll's own copy is left unread. The next poll
  // leaves before the picture is drawn, so the host's next picture is never kept waiting by the drawing.
  var bild = $('bild');
  var eigenesBild = false;
  var holtBilder = false;

  // The window paints the picture beneath the page: the element only holds its place, a clear picture
  // of the host's size (made once per size), so that it is laid out as the picture would be.
  function platzhalter(d) {
    if (!eigenesBild || !d || !(d.b > 0) || !(d.h > 0)) return;
    var leer = document.createElement('canvas');
    leer.width = Math.round(d.b);
    leer.height = Math.round(d.h);
    leer.toBlob(function (png) {
      if (!png) return;
      var alt = bild.src;
      bild.src = URL.createObjectURL(png);
      if (alt && alt.indexOf('blob:') === 0) URL.revokeObjectURL(alt);
      $('warten').hidden = true;
    }, 'image/png');
  }

  function holen(nr) {
    return fetch('bild?n=' + nr, { cache: 'no-store' }).catch(function () { return null; });
  }

  function pause(ms) { return new Promise(function (weiter) { setTimeout(weiter, ms); }); }

  // Drawing: a picture is decoded apart from the page, off its main thread, before the element takes
  // the same address, so the element keeps the last picture until the next one is ready and the
  // engine draws it from the decoded copy. While one picture decodes, only the newest of the numbers
  // that come meanwhile waits: a new source set before the last one was shown would cancel it, and
  // under load hardly a picture would show.
  var wartend = 0;
  var dekodiert = false;

  function zeichnen(nr) {
    wartend = nr;
    if (!dekodiert) naechstesZeichnen();
  }

  function naechstesZeichnen() {
    if (!wartend) {
      dekodiert = false;
      return;
    }
    dekodiert = true;
    var adresse = 'bild?n=' + (wartend - 1);
    wartend = 0;
    var probe = new Image();
    probe.src = adresse;
    // Failing: the session ended between the number and the picture (410), or the picture was
    // damaged; the element keeps what it showed.
    probe.decode().then(function () {
      bild.src = adresse;
      $('warten').hidden = true;
    }, function () {}).then(naechstesZeichnen);
  }

  async function bilderHolen() {
    var nr = 0;
    var laufend = holen(nr);
    for (;;) {
      var antwort = await laufend;
      if (!antwort) {
        await pause(500);
      } else if (antwort.status === 410) {
        return;
      } else if (antwort.status === 200) {
        var neu = Number(antwort.headers.get('X-Nr'));
        if (antwort.body) antwort.body.cancel().catch(function () {});
        if (Number.isFinite(neu) && neu > nr) {
          nr = neu;
          laufend = holen(nr);
          zeichnen(nr);
          continue;
        }
      } else if (antwort.status !== 204) {
        await pause(500);
      }
      laufend = holen(nr);
    }
  }

  // The toolbar.
  $('kQualitaet').addEventListener('change', function () { einstellen({ qualitaet: this.value }); });
  $('kFps').addEventListener('input', function () { $('fpsWert').textContent = this.value; });
  $('kFps').addEventListener('change', function () { einstellen({ fps: Number(this.value) }); });
  $('kAnpassen').addEventListener('click', function () {
    einstellen({ anpassen: einst.anpassen === 'original' ? 'einpassen' : 'original' });
  });
  $('kAblage').addEventListener('change', function () { einstellen({ zwischenablage: this.checked }); });
  $('kSteuern').addEventListener('change', function () { einstellen({ steuern: this.checked }); });
  $('kVollbild').addEventListener('click', function () { senden('vollbild'); });
  $('kTrennen').addEventListener('click', function () { senden('zu'); });
  var fk = document.querySelectorAll('.fk [data-befehl]');
  for (var i = 0; i < fk.length; i++) {
    fk[i].addEventListener('click', function () { senden(this.getAttribute('data-befehl')); });
  }

  texteSetzen();
  fragen('bereit').then(start);

  // For tests and the platform script: the state the page shows.
  window.vynSitzung = {
    einst: function () { return einst; },
    beendet: function () { return beendet; },
    start: function () { return startObjekt; },
    sprache: function () { return sprache; },
    senden: senden,
    fragen: fragen,
    einstellen: einstellen,
    // fn(daten) for every event of that name the program sends, and for "start" and "einst".
    auf: function (name, fn) { (zuhoerer[name] = zuhoerer[name] || []).push(fn); }
  };
})();
