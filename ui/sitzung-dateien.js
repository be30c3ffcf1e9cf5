// The viewer page's files: a panel beside the picture with the device's folders to browse and fetch files
// from, the button that sends files of this computer, the receive folder, and every transfer in either
// direction with its progress, cancel and show. Names and paths from the device are set as text only.
(function () {
  'use strict';

  var seite = window.vynSitzung;
  var TEXTE = {
    de: {
      dateien: 'Dateien', schliessen: 'Schließen', senden: 'Dateien senden …', empfang: 'Empfangsordner',
      orte: 'Orte', hoch: 'Nach oben', holen: 'Holen', laden: 'Lädt …', leer: 'Keine Einträge',
      uebertragungen: 'Übertragungen', keine: 'Noch keine Übertragung', abbrechen: 'Abbrechen', zeigen: 'Zeigen',
      laeuft: 'läuft', fertig: 'fertig', abgebrochen: 'abgebrochen', fehler: 'Fehler',
      raus: 'zum Gerät', rein: 'vom Gerät'
    },
    en: {
      dateien: 'Files', schliessen: 'Close', senden: 'Send files …', empfang: 'Receive folder',
      orte: 'Places', hoch: 'Up', holen: 'Fetch', laden: 'Loading …', leer: 'No entries',
      uebertragungen: 'Transfers', keine: 'No transfer yet', abbrechen: 'Cancel', zeigen: 'Show',
      laeuft: 'running', fertig: 'done', abgebrochen: 'cancelled', fehler: 'error',
      raus: 'to the device', rein: 'from the device'
    }
  };
  function text(schluessel) { return (TEXTE[seite.sprache()] || TEXTE.de)[schluessel]; }

  function element(art, klasse, inhalt) {
    var e = document.createElement(art);
    if (klasse) e.className = klasse;
    if (inhalt !== undefined) e.textContent = inhalt;
    return e;
  }
  function knopf(klasse, beiKlick) {
    var k = element('button', klasse);
    k.type = 'button';
    k.addEventListener('click', beiKlick);
    return k;
  }

  // One formatter and one unit system for both sides: the host shows the same file the same way.
  function groesse(bytes) { return window.vynBytezahl(bytes, seite.sprache()); }

  // A name shows whole where its row has room; otherwise its middle gives way (the start and the
  // extension are what tell names apart), and the whole name is its tooltip.
  function mitteKuerzen(e) {
    var ganz = e.getAttribute('data-ganz') || '';
    e.textContent = ganz;
    e.removeAttribute('title');
    if (e.scrollWidth <= e.clientWidth || e.clientWidth === 0) return;
    var zeichen = Array.from(ganz);
    var mit = function (n) {
      var vorn = Math.ceil(n / 2);
      return zeichen.slice(0, vorn).join('') + '…' + zeichen.slice(zeichen.length - (n - vorn)).join('');
    };
    var unten = 1;
    var oben = zeichen.length - 1;
    var passt = 1;
    while (unten <= oben) {
      var mitte = (unten + oben) >> 1;
      e.textContent = mit(mitte);
      if (e.scrollWidth <= e.clientWidth) {
        passt = mitte;
        unten = mitte + 1;
      } else {
        oben = mitte - 1;
      }
    }
    e.textContent = mit(passt);
    e.title = ganz;
  }
  function namenKuerzen() {
    var namen = document.querySelectorAll('#dateien .name[data-ganz]');
    for (var i = 0; i < namen.length; i++) mitteKuerzen(namen[i]);
  }

  // ---- The panel ----

  var beendet = false;
  var offen = false;
  var umschalter = knopf('', function () { oeffnen(!offen); });
  umschalter.id = 'kDateien';
  document.getElementById('leiste').insertBefore(umschalter, document.getElementById('kTrennen'));

  var panel = element('aside', 'dateien');
  panel.id = 'dateien';
  panel.hidden = true;
  var kopf = element('header', 'dateienKopf');
  var titel = element('h2');
  var zu = knopf('zu', function () { oeffnen(false); });
  kopf.appendChild(titel);
  kopf.appendChild(zu);
  var aktionen = element('div', 'aktionen');
  var hochladen = knopf('haupt', function () { seite.senden('hochladen'); });
  hochladen.id = 'kHochladen';
  var empfang = knopf('', function () { seite.senden('empfangOrdner'); });
  aktionen.appendChild(hochladen);
  aktionen.appendChild(empfang);

  var browser = element('section', 'browser');
  var pfadZeile = element('div', 'pfadZeile');
  var orte = knopf('', function () { ordner(''); });
  var hoch = knopf('', function () { if (eltern !== null) ordner(eltern); });
  var pfadText = element('span', 'pfad');
  pfadText.id = 'ordnerPfad';
  pfadZeile.appendChild(orte);
  pfadZeile.appendChild(hoch);
  pfadZeile.appendChild(pfadText);
  var ordnerFehler = element('div', 'fehler');
  ordnerFehler.id = 'ordnerFehler';
  ordnerFehler.hidden = true;
  var liste = element('ul', 'eintraege');
  liste.id = 'eintraege';
  browser.appendChild(pfadZeile);
  browser.appendChild(ordnerFehler);
  browser.appendChild(liste);

  var transferTitel = element('h3');
  var transfers = element('ul', 'transfers');
  transfers.id = 'transfers';
  var keine = element('li', 'nebensache');

  panel.appendChild(kopf);
  panel.appendChild(aktionen);
  panel.appendChild(browser);
  panel.appendChild(transferTitel);
  panel.appendChild(transfers);
  // Beside the picture, which keeps the rest of the width.
  (document.querySelector('.mitte') || document.body).appendChild(panel);

  function oeffnen(an) {
    offen = an;
    panel.hidden = !an;
    umschalter.classList.toggle('an', an);
    if (an && !geladen) ordner('');
    if (an) namenKuerzen();
  }
  // The panel grows with the window: names get their room back.
  if (window.ResizeObserver) new ResizeObserver(namenKuerzen).observe(panel);

  // ---- The device's folders ----

  var geladen = false;
  var eltern = null;
  var anfrage = 0;

  function ordner(pfad) {
    var meine = ++anfrage;
    geladen = true;
    // At the places the button above names them; the path line is for folders.
    pfadText.textContent = pfad;
    pfadText.title = pfad;
    orte.classList.toggle('an', !pfad);
    ordnerFehler.hidden = true;
    liste.textContent = '';
    liste.appendChild(element('li', 'nebensache', text('laden')));
    seite.fragen('ordner', { pfad: pfad }).then(function (a) {
      // Only the newest request is shown; the window answers nothing else anyway.
      if (meine === anfrage) listeZeigen(pfad, a);
    });
  }

  function listeZeigen(pfad, a) {
    liste.textContent = '';
    var antwort = a && typeof a === 'object' ? a : {};
    eltern = typeof antwort.eltern === 'string' ? antwort.eltern : (pfad ? '' : null);
    hoch.disabled = eltern === null;
    if (typeof antwort.fehler === 'string' && antwort.fehler) {
      ordnerFehler.textContent = antwort.fehler;
      ordnerFehler.hidden = false;
    }
    var eintraege = Array.isArray(antwort.eintraege) ? antwort.eintraege : [];
    if (!eintraege.length) liste.appendChild(element('li', 'nebensache', text('leer')));
    eintraege.forEach(function (e) {
      if (!e || typeof e !== 'object' || typeof e.p !== 'string') return;
      var zeile = element('li', e.o === true ? (e.s === 'laufwerk' ? 'eintrag ordner laufwerk' : 'eintrag ordner')
                                               : 'eintrag datei');
      var name = element('span', 'name');
      name.setAttribute('data-ganz', typeof e.n === 'string' ? e.n : e.p);
      zeile.appendChild(name);
      if (e.o === true) {
        zeile.addEventListener('click', function () { ordner(e.p); });
      } else {
        zeile.appendChild(element('span', 'info', groesse(e.g) + (typeof e.d === 'string' && e.d ? ' · ' + e.d : '')));
        var holen = knopf('holen', function () { seite.senden('holen', { pfad: e.p }); });
        holen.textContent = text('holen');
        zeile.appendChild(holen);
      }
      liste.appendChild(zeile);
    });
    namenKuerzen();
  }

  // ---- Transfers ----

  var zeilen = {};

  function uebertragung(d) {
    if (!d || typeof d !== 'object') return;
    var schluessel = String(d.richtung) + ':' + String(d.nr);
    var z = zeilen[schluessel];
    if (!z) {
      z = { li: element('li', 'transfer'), name: element('span', 'name'), zustand: element('span', 'zustand'),
            balken: element('progress'), knoepfe: element('span', 'knoepfe') };
      z.li.appendChild(z.name);
      z.li.appendChild(z.zustand);
      z.li.appendChild(z.balken);
      z.li.appendChild(z.knoepfe);
      zeilen[schluessel] = z;
      if (keine.parentNode) transfers.removeChild(keine);
      transfers.insertBefore(z.li, transfers.firstChild);
    }
    var gross = Number(d.groesse) || 0;
    var fertig = Number(d.fertig) || 0;
    var zustand = typeof d.zustand === 'string' ? d.zustand : '';
    z.li.setAttribute('data-zustand', zustand);
    z.name.setAttribute('data-ganz', (d.richtung === 'rein' ? '↓ ' : '↑ ') + String(d.name == null ? '' : d.name));
    mitteKuerzen(z.name);
    z.li.title = text(d.richtung === 'rein' ? 'rein' : 'raus');
    z.zustand.textContent = (text(zustand) || zustand) + ' · ' + groesse(fertig) + ' / ' + groesse(gross) +
      (typeof d.fehler === 'string' ? ' · ' + d.fehler : '');
    z.balken.max = gross > 0 ? gross : 1;
    z.balken.value = zustand === 'fertig' ? z.balken.max : Math.min(fertig, z.balken.max);
    z.knoepfe.textContent = '';
    if (zustand === 'laeuft' && !beendet) {
      var abbrechen = knopf('abbrechen', function () { seite.senden('abbrechen', { nr: d.nr }); });
      abbrechen.textContent = text('abbrechen');
      z.knoepfe.appendChild(abbrechen);
    } else if (zustand === 'fertig' && d.richtung === 'rein' && typeof d.pfad === 'string') {
      var zeigen = knopf('zeigen', function () { seite.senden('zeigeDatei', { pfad: d.pfad }); });
      zeigen.textContent = text('zeigen');
      z.knoepfe.appendChild(zeigen);
    }
    // A file arriving opens the panel, so the user sees it come.
    if (d.richtung === 'rein' && zustand === 'laeuft' && !offen) oeffnen(true);
  }

  function texteSetzen() {
    umschalter.textContent = text('dateien');
    titel.textContent = text('dateien');
    zu.textContent = '×';
    zu.title = text('schliessen');
    hochladen.textContent = text('senden');
    empfang.textContent = text('empfang');
    orte.textContent = text('orte');
    hoch.textContent = text('hoch');
    transferTitel.textContent = text('uebertragungen');
    keine.textContent = text('keine');
  }

  seite.auf('start', texteSetzen);
  seite.auf('datei', uebertragung);
  seite.auf('ende', function () {
    beendet = true;
    hochladen.disabled = true;
    // Nothing runs any more: no cancel to offer; finished files can still be shown.
    Object.keys(zeilen).forEach(function (k) {
      var k2 = zeilen[k].knoepfe.querySelector('.abbrechen');
      if (k2) k2.remove();
    });
  });

  transfers.appendChild(keine);
  hoch.disabled = true;
  texteSetzen();
})();
