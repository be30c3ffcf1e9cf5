// The viewer page's audio controls in the toolbar: this computer's microphone with its level meter, the
// mark that the device's microphone is on, and the volume of the device's sound here.
(function () {
  'use strict';

  var seite = window.vynSitzung;
  var TEXTE = {
    de: {
      mikro: 'Mikrofon', mikroAn: 'Mikrofon an', gast: 'Gerät spricht', lautstaerke: 'Lautstärke',
      mikroTipp: 'Das Mikrofon dieses Computers zum Gerät senden'
    },
    en: {
      mikro: 'Microphone', mikroAn: 'Microphone on', gast: 'Device speaking', lautstaerke: 'Volume',
      mikroTipp: 'Send this computer\'s microphone to the device'
    }
  };
  function text(schluessel) { return (TEXTE[seite.sprache()] || TEXTE.de)[schluessel]; }

  function element(art, klasse, id) {
    var e = document.createElement(art);
    if (klasse) e.className = klasse;
    if (id) e.id = id;
    return e;
  }

  var mikroAn = false;
  var gruppe = element('div', 'ton', 'ton');
  var knopf = element('button', 'mikro', 'kMikro');
  knopf.type = 'button';
  var pegel = element('span', 'pegel', 'pegel');
  var balken = element('span', 'pegelBalken');
  pegel.appendChild(balken);
  var gast = element('span', 'gastMikro', 'gastMikro');
  gast.hidden = true;
  var regler = element('label', 'lautstaerke');
  var reglerText = element('span');
  var lautstaerke = element('input', '', 'kLautstaerke');
  lautstaerke.type = 'range';
  lautstaerke.min = '50';
  lautstaerke.max = '200';
  lautstaerke.step = '10';
  lautstaerke.value = '100';
  regler.appendChild(reglerText);
  regler.appendChild(lautstaerke);
  gruppe.appendChild(knopf);
  gruppe.appendChild(pegel);
  gruppe.appendChild(gast);
  gruppe.appendChild(regler);
  var fehler = element('div', 'hinweis', 'tonFehler');
  fehler.hidden = true;

  var leiste = document.getElementById('leiste');
  leiste.insertBefore(gruppe, document.getElementById('kTrennen'));
  document.getElementById('hinweise').appendChild(fehler);

  function zeigen() {
    knopf.textContent = text(mikroAn ? 'mikroAn' : 'mikro');
    knopf.title = text('mikroTipp');
    knopf.classList.toggle('an', mikroAn);
    knopf.setAttribute('aria-pressed', mikroAn ? 'true' : 'false');
    pegel.hidden = !mikroAn;
    if (!mikroAn) balken.style.width = '0';
    gast.textContent = text('gast');
    reglerText.textContent = text('lautstaerke');
  }

  knopf.addEventListener('click', function () {
    knopf.disabled = true;
    seite.fragen('sprechen', { an: !mikroAn }).then(function (a) {
      knopf.disabled = false;
      mikroAn = !!(a && a.an === true);
      var meldung = a && typeof a.fehler === 'string' ? a.fehler : '';
      fehler.textContent = meldung;
      fehler.hidden = !meldung;
      zeigen();
    });
  });
  lautstaerke.addEventListener('change', function () {
    seite.senden('tonSetzen', { lautstaerke: Number(lautstaerke.value) });
  });

  seite.auf('start', function () {
    zeigen();
    seite.fragen('tonGeraete').then(function (g) {
      if (g && typeof g.lautstaerke === 'number') lautstaerke.value = String(g.lautstaerke);
    });
  });
  seite.auf('pegel', function (wert) {
    var n = Number(wert);
    if (!mikroAn || !Number.isFinite(n)) return;
    balken.style.width = Math.round(Math.min(1, Math.max(0, n)) * 100) + '%';
  });
  seite.auf('gastMikro', function (an) { gast.hidden = an !== true; });
  seite.auf('ende', function () {
    knopf.disabled = true;
    mikroAn = false;
    gast.hidden = true;
    zeigen();
  });

  zeigen();
})();
