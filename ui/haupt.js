// The main page: this device's ID and password, remote access, the waiting request and the running
// session, connecting to another device, favourites, settings, unattended access, backup, updates and
// the cloud link. It talks to the program only through the page bridge (window.chrome.webview) and
// draws everything from the state object the program sends; outside text only ever goes into the page
// as text (textContent), never as markup.
'use strict';

// The view the page shows; the program's menus set it and call zeigen().
var seite = 'start';

const TEXTE = {
  start: ['Start', 'Home'],
  einstellungen: ['Einstellungen', 'Settings'],
  info: ['Info', 'About'],
  hilfe: ['Hilfe', 'Help'],
  diesesGeraet: ['Dieses Gerät', 'This device'],
  deineId: ['Deine ID', 'Your ID'],
  passwort: ['Passwort', 'Password'],
  neuesPasswort: ['Neues Passwort', 'New password'],
  fernzugriffErlauben: ['Fernzugriff erlauben', 'Allow remote access'],
  serverVerbunden: ['Mit dem VYN-Server verbunden', 'Connected to the VYN server'],
  serverGetrennt: ['Nicht mit dem VYN-Server verbunden – im Heimnetz erreichbar', 'Not connected to the VYN server – reachable on the home network'],
  serverGetrenntOhneHeimnetz: ['Nicht mit dem VYN-Server verbunden und im Heimnetz nicht erreichbar – ', 'Not connected to the VYN server and not reachable on the home network – '],
  heimnetzFehlt: ['Im Heimnetz nicht erreichbar – ', 'Not reachable on the home network – '],
  zugriffAus: ['Fernzugriff ist aus: niemand kann sich verbinden.', 'Remote access is off: nobody can connect.'],
  moechteVerbinden: [' möchte sich verbinden', ' wants to connect'],
  anfrageHinweis: ['Der Helfer sieht deinen Bildschirm und kann ihn steuern. Du kannst jederzeit trennen.',
    'The helper sees your screen and can control it. You can disconnect at any time.'],
  erlauben: ['Erlauben', 'Allow'],
  ablehnen: ['Ablehnen', 'Decline'],
  verbundenMit: ['Verbunden mit ', 'Connected to '],
  trennen: ['Trennen', 'Disconnect'],
  freigabenFehlen: ['Freigaben fehlen', 'Permissions missing'],
  freigabenText: ['Ohne diese Freigaben kann dir niemand helfen.', 'Without these permissions nobody can help you.'],
  bildschirmFreigabe: ['Bildschirmaufnahme', 'Screen recording'],
  steuerungFreigabe: ['Bedienungshilfen (Steuerung)', 'Accessibility (control)'],
  frei: [' – erteilt', ' – granted'],
  fehlt: [' – fehlt', ' – missing'],
  freigeben: ['Freigeben', 'Grant'],
  zuruecksetzen: ['Zurücksetzen', 'Reset'],
  neuStarten: ['Neu starten', 'Restart'],
  geraetSteuern: ['Anderes Gerät steuern', 'Control another device'],
  zielFeld: ['ID oder IP-Adresse', 'ID or IP address'],
  merken: ['Passwort merken', 'Remember password'],
  verbinden: ['Verbinden', 'Connect'],
  verbindet: ['Verbinde …', 'Connecting …'],
  favoriten: ['Favoriten', 'Favourites'],
  keineFavoriten: ['Noch keine Favoriten: Geräte, mit denen du dich verbindest, erscheinen hier.',
    'No favourites yet: devices you connect to appear here.'],
  online: ['online', 'online'],
  offline: ['offline', 'offline'],
  zuletzt: ['zuletzt ', 'last '],
  pwGespeichert: ['Passwort gespeichert', 'Password saved'],
  umbenennen: ['Umbenennen', 'Rename'],
  entfernen: ['Entfernen', 'Remove'],
  pwSpeichern: ['Passwort', 'Password'],
  speichern: ['Speichern', 'Save'],
  abbrechen: ['Abbrechen', 'Cancel'],
  onlineUnbekannt: ['VYN-Server nicht erreichbar', 'VYN server not reachable'],
  onlineAnzahl: [' online', ' online'],
  darstellung: ['Darstellung', 'Appearance'],
  design: ['Farbschema', 'Colour theme'],
  sprache: ['Sprache', 'Language'],
  anzeigename: ['Dein Name für andere', 'Your name for others'],
  fernsitzungen: ['Fernsitzungen', 'Remote sessions'],
  qualitaet: ['Bildqualität', 'Picture quality'],
  hoch: ['Hoch', 'High'],
  mittel: ['Mittel', 'Medium'],
  schnell: ['Schnell', 'Fast'],
  fps: ['Bilder pro Sekunde', 'Frames per second'],
  sitzungVollbild: ['Sitzungen im Vollbild öffnen', 'Open sessions in full screen'],
  chatOffen: ['Chat offen beginnen', 'Start with the chat open'],
  zwischenablage: ['Zwischenablage teilen', 'Share the clipboard'],
  cmdAlsStrg: ['Super-Taste als Strg senden', 'Send the Super key as Ctrl'],
  mikrofon: ['Mikrofon', 'Microphone'],
  lautsprecher: ['Lautsprecher', 'Speakers'],
  ordner: ['Ordner', 'Folders'],
  dateiOrdner: ['Empfangene Dateien', 'Received files'],
  screenshotOrdner: ['Bildschirmfotos', 'Screenshots'],
  waehlen: ['Wählen …', 'Choose …'],
  standard: ['Standard', 'Default'],
  oeffnen: ['Öffnen', 'Open'],
  unbeaufsichtigt: ['Unbeaufsichtigter Zugriff', 'Unattended access'],
  festesPasswort: ['Festes Passwort (mindestens 8 Zeichen)', 'Fixed password (at least 8 characters)'],
  festAn: ['Ein festes Passwort ist gesetzt: wer es kennt, kommt ohne Rückfrage herein.',
    'A fixed password is set: whoever knows it gets in without being asked.'],
  festAus: ['Kein festes Passwort: jede Verbindung muss hier erlaubt werden.',
    'No fixed password: every connection must be allowed here.'],
  festKurz: ['Das Passwort ist zu kurz: mindestens 8 Zeichen.', 'The password is too short: at least 8 characters.'],
  festGespeichert: ['Gespeichert.', 'Saved.'],
  schluesselbund: ['Der Schlüsselbund hat das Passwort nicht angenommen; nichts wurde geändert.',
    'The keyring did not take the password; nothing was changed.'],
  autostart: ['Beim Anmelden starten', 'Start at login'],
  sicherung: ['Sicherung', 'Backup'],
  exportieren: ['Exportieren …', 'Export …'],
  importieren: ['Importieren …', 'Import …'],
  cloudAdresse: ['Adresse der Cloud', 'Cloud address'],
  kopplungscode: ['Kopplungscode', 'Pairing code'],
  verknuepfen: ['Verknüpfen', 'Link'],
  cloudTrennen: ['Verknüpfung lösen', 'Unlink'],
  cloudVerknuepft: ['Verknüpft mit ', 'Linked to '],
  cloudNicht: ['Nicht mit einer Cloud verknüpft.', 'Not linked to a cloud.'],
  cloudBericht: ['Letzter Bericht: ', 'Last report: '],
  version: ['Version', 'Version'],
  rechner: ['Rechner', 'Computer'],
  infofenster: ['Hilfefenster öffnen', 'Open the help window'],
  updates: ['Updates', 'Updates'],
  updateSuchen: ['Nach Updates suchen', 'Check for updates'],
  updateHolen: ['Laden', 'Download'],
  updateStarten: ['Installieren und neu starten', 'Install and restart'],
  updateSpaeter: ['Später', 'Later'],
  updateSeite: ['Download-Seite', 'Download page'],
  updateTakt: ['Automatisch suchen', 'Check automatically'],
  nie: ['Nie', 'Never'],
  stuendlich: ['Stündlich', 'Hourly'],
  sechsStunden: ['Alle 6 Stunden', 'Every 6 hours'],
  taeglich: ['Täglich', 'Daily'],
  woechentlich: ['Wöchentlich', 'Weekly'],
  updateNeu: ['Neue Version verfügbar: ', 'New version available: '],
  updateAktuell: ['Du hast die neueste Version.', 'You have the latest version.'],
  updateKeinInfo: ['Keine Update-Information erhalten.', 'No update information received.'],
  updateSucht: ['Suche …', 'Checking …'],
  updateNichtErreicht: ['Der Update-Server ist nicht erreichbar.', 'The update server cannot be reached.'],
  updateNichtMoeglich: ['Diese Ausgabe kann sich nicht selbst aktualisieren: ihr fehlt der Schlüssel des Herstellers.',
    'This build cannot update itself: it lacks the maker\'s key.'],
  updateVerschoben: ['Diese Version wird übersprungen.', 'This version is skipped.'],
  updateBeglaubigt: ['Vom Hersteller signiert.', 'Signed by the maker.'],
  updateUnbeglaubigt: ['Signatur nicht bestätigt – bitte nicht installieren.', 'Signature not confirmed – please do not install.'],
  updateGeladen: ['Geladen und geprüft.', 'Downloaded and verified.'],
  geprueft: ['Zuletzt geprüft: ', 'Last checked: '],
  hilfeTitel: ['So funktioniert VYN Remote', 'How VYN Remote works'],
  hilfeBekommen: ['Hilfe bekommen', 'Getting help'],
  hilfeBekommenText: ['Nenne deinem Helfer deine ID und dein Passwort. Sobald er sich verbindet, fragt dich das Programm, ob du es erlaubst.',
    'Tell your helper your ID and password. When they connect, the program asks whether you allow it.'],
  hilfeGeben: ['Helfen', 'Helping'],
  hilfeGebenText: ['Gib die ID oder IP-Adresse und das Passwort des anderen Geräts ein und klicke auf „Verbinden“.',
    'Enter the other device\u2019s ID or IP address and its password, then click “Connect”.'],
  hilfeFestText: ['Mit einem festen Passwort kommst du ohne Rückfrage auf dieses Gerät, auch wenn niemand davor sitzt.',
    'With a fixed password you reach this device without being asked, even when nobody is in front of it.'],
  hilfefenster: ['Hilfefenster öffnen', 'Open the help window'],
  unbekannt: ['Unbekannter Fehler.', 'Unknown error.'],
};

// What the page says for each code word of a connect attempt or a cloud link.
const FEHLER = {
  keinPasswort: ['Bitte das Passwort eingeben.', 'Please enter the password.'],
  eigene: ['Das ist die ID dieses Geräts.', 'That is this device\u2019s own ID.'],
  ungueltig: ['Bitte eine 9-stellige ID oder eine IPv4-Adresse eingeben.', 'Please enter a 9-digit ID or an IPv4 address.'],
  nichtErreichbar: ['Das Gerät ist nicht erreichbar.', 'The device cannot be reached.'],
  protokoll: ['Das Gerät antwortet nicht wie erwartet.', 'The device does not answer as expected.'],
  veraltet: ['Das andere Gerät braucht eine neuere Version.', 'The other device needs a newer version.'],
  keineAntwort: ['Keine Antwort erhalten.', 'No answer received.'],
  nein: ['Die Verbindung wurde abgelehnt.', 'The connection was declined.'],
  passwort: ['Das Passwort ist falsch.', 'The password is wrong.'],
  aus: ['Auf dem Gerät ist der Fernzugriff aus.', 'Remote access is off on that device.'],
  belegt: ['Das Gerät wird gerade schon gesteuert.', 'The device is already being controlled.'],
  gesperrt: ['Zu viele falsche Versuche – bitte später erneut versuchen.', 'Too many wrong attempts – please try again later.'],
  offline: ['Das Gerät ist nicht online.', 'The device is not online.'],
  voll: ['Der VYN-Server ist ausgelastet.', 'The VYN server is busy.'],
  server: ['Der VYN-Server hat nicht geantwortet.', 'The VYN server did not answer.'],
  ausweis: ['Der Zugang wurde nicht angenommen.', 'The access was not accepted.'],
  cloud: ['Das Gerät ist nicht mit der Cloud verknüpft.', 'The device is not linked to the cloud.'],
  rolle: ['Dir fehlt die Berechtigung.', 'You lack the permission.'],
  cloudFehler: ['Die Cloud hat nicht geantwortet.', 'The cloud did not answer.'],
  nichtVerfuegbar: ['Das gibt es in dieser Version noch nicht.', 'This is not available in this version yet.'],
  eingabe: ['Bitte Adresse und Kopplungscode (mindestens 8 Zeichen) eingeben.', 'Please enter the address and the pairing code (at least 8 characters).'],
  kopplungscode: ['Der Kopplungscode wurde nicht angenommen.', 'The pairing code was not accepted.'],
  '?': ['Die Verbindung ist fehlgeschlagen.', 'The connection failed.'],
};

// The steps of a connect attempt as the program reports them ("verbindenStand"), by route and state;
// {a} is the address. The ones that end in "…" are under way and give way to how they ended.
const SCHRITTE = {
  'heimnetz:suche': ['Suche im Heimnetz …', 'Looking on the home network …'],
  'heimnetz:gefunden': ['Im Heimnetz gefunden ({a}).', 'Found on the home network ({a}).'],
  'heimnetz:nichtGefunden': ['Heimnetz: nicht gefunden.', 'Home network: not found.'],
  'server:frage': ['Frage den VYN-Server …', 'Asking the VYN server …'],
  'server:nichtErreichbar': ['VYN-Server: nicht erreichbar.', 'VYN server: not reachable.'],
  'server:unbekannt': ['VYN-Server: das Gerät ist dort nicht bekannt (nicht online).', 'VYN server: the device is not known there (not online).'],
  'server:keineAntwort': ['VYN-Server: das Gerät hat nicht geantwortet.', 'VYN server: the device did not answer.'],
  'server:voll': ['VYN-Server: ausgelastet.', 'VYN server: busy.'],
  'adresse:versuche': ['Versuche {a} …', 'Trying {a} …'],
  'adresse:nichtErreichbar': ['{a}: nicht erreichbar.', '{a}: not reachable.'],
  'adresse:anderesGeraet': ['{a}: dort antwortet jetzt ein anderes Gerät.', '{a}: another device answers there now.'],
  'anmeldung:warten': ['Warte auf die Antwort der anderen Seite – dort muss die Verbindung erlaubt werden …',
    'Waiting for the other side\u2019s answer – the connection must be allowed there …'],
};

// The twelve colour themes by key, in picker order; their colours live in design.css alone.
const DESIGNS = [
  ['vyn', 'VYN', 'VYN'], ['dunkel', 'Dunkel', 'Dark'], ['hell', 'Hell', 'Light'],
  ['oled', 'OLED-Schwarz', 'OLED black'], ['ozean', 'Ozean', 'Ocean'], ['wald', 'Wald', 'Forest'],
  ['abend', 'Abendrot', 'Sunset'], ['rubin', 'Rubin', 'Ruby'], ['sand', 'Sand', 'Sand'],
  ['lavendel', 'Lavendel', 'Lavender'], ['silbermuschel', 'Silbermuschel', 'Silver shell'],
  ['kontrast', 'Hoher Kontrast', 'High contrast'],
];
const SEITEN = ['start', 'einstellungen', 'info', 'hilfe'];

// The state object and the update object as the program last sent them.
let zustand = null;
let update = null;
let anfrage = null;
let sitzung = null;
let updateLaeuft = false;

const $ = (id) => document.getElementById(id);
const deutsch = () => !zustand || zustand.sprache === 'de';
const t = (schluessel) => (TEXTE[schluessel] || [schluessel, schluessel])[deutsch() ? 0 : 1];
const fehlerText = (wort) => {
  const paar = FEHLER[wort] || FEHLER['?'];
  return paar[deutsch() ? 0 : 1];
};

// An element with text children only: strings become text nodes, never markup.
function el(tag, eigenschaften, ...kinder) {
  const knoten = document.createElement(tag);
  for (const [name, wert] of Object.entries(eigenschaften || {})) {
    if (name === 'klasse') knoten.className = wert;
    else if (name.startsWith('on')) knoten.addEventListener(name.slice(2), wert);
    else if (wert === true) knoten.setAttribute(name, '');
    else if (wert !== false && wert !== undefined && wert !== null) knoten.setAttribute(name, String(wert));
  }
  for (const kind of kinder) {
    if (kind === null || kind === undefined || kind === false) continue;
    knoten.append(typeof kind === 'string' ? document.createTextNode(kind) : kind);
  }
  return knoten;
}

function text(id, wert) {
  $(id).textContent = wert === undefined || wert === null ? '' : String(wert);
}

// ---- The bridge ------------------------------------------------------------------------------------

const bruecke = window.chrome && window.chrome.webview;
let naechsteMarke = 1;
const wartend = new Map();

function posten(nachricht) {
  if (bruecke) bruecke.postMessage(JSON.stringify(nachricht));
}

// Sends a command; the promise gives the program's reply.
function befehl(m, p) {
  const r = 'r' + naechsteMarke++;
  return new Promise((erfuellen) => {
    wartend.set(r, erfuellen);
    posten({ m, p: p || {}, r });
  });
}

const EREIGNISSE = {
  antwort(d) {
    if (!d || !wartend.has(d.r)) return;
    const erfuellen = wartend.get(d.r);
    wartend.delete(d.r);
    erfuellen(d.d);
  },
  vynid(d) {
    if (!zustand || !d) return;
    zustand.id = d.id;
    zustand.idText = d.idText;
    zeichnen();
  },
  server(d) { if (zustand) { zustand.server = d === true; zeichnen(); } },
  heimnetz(d) { if (zustand) { zustand.heimnetzFehler = String(d || ''); zeichnen(); } },
  passwort(d) { if (zustand) { zustand.passwort = String(d); zeichnen(); } },
  zustand(d) {
    sitzung = d && d.art === 'verbunden' ? String(d.text) : null;
    zeichnen();
  },
  anfrage(d) {
    anfrage = d ? { name: String(d.name), adresse: String(d.adresse || '') } : null;
    seite = 'start';
    zeigen();
  },
  anfrageWeg() { anfrage = null; zeichnen(); },
  online(d) { if (zustand && d) { zustand.online = d; zeichnen(); } },
  macFreigaben(d) {
    if (!zustand || !d) return;
    zustand.bildschirmFrei = d.bildschirm === true;
    zustand.steuerungFrei = d.steuerung === true;
    zeichnen();
  },
  cloud(d) { if (zustand) { zustand.cloud = d; zeichnen(); } },
  update(d) { update = d; zeichnen(); },
  updateFortschritt(d) { fortschritt(d); },
  favoriten(d) { if (zustand && Array.isArray(d)) { zustand.favoriten = d; zeichnen(); } },
  design(d) {
    if (zustand) zustand.design = String(d);
    designAnwenden(String(d));
  },
  // The language was chosen in another window: texts, and the device names that carry words.
  sprache(d) {
    if (!zustand) return;
    zustand.sprache = d === 'de' ? 'de' : 'en';
    zeichnen();
    befehl('tonGeraete').then((g) => { tonGeraete = g; zeichnen(); });
  },
  vollbildMac(d) { $('fenster').classList.toggle('vollbild', d === true); },
  verbindenStand(d) { verbindenSchritt(d); },
  fenster() {},
};

if (bruecke) {
  bruecke.addEventListener('message', (ereignis) => {
    let nachricht;
    try { nachricht = JSON.parse(ereignis.data); } catch (e) { return; }
    const handler = nachricht && EREIGNISSE[nachricht.e];
    if (handler) handler(nachricht.d);
  });
}

// A fresh state object from a command's reply redraws everything.
function neuerZustand(z) {
  if (!z || typeof z !== 'object' || !('id' in z)) return;
  zustand = z;
  designAnwenden(z.design);
  zeichnen();
}

// ---- Drawing ---------------------------------------------------------------------------------------

function designAnwenden(schluessel) {
  const bekannt = DESIGNS.some(([k]) => k === schluessel);
  document.documentElement.dataset.design = bekannt ? schluessel : 'vyn';
}

function zeigen() {
  if (!SEITEN.includes(seite)) seite = 'start';
  for (const ansicht of document.querySelectorAll('.ansicht')) ansicht.hidden = ansicht.dataset.seite !== seite;
  for (const reiter of document.querySelectorAll('#reiter button')) {
    reiter.classList.toggle('aktiv', reiter.dataset.seite === seite);
  }
  zeichnen();
}

function reiterBauen() {
  const nav = $('reiter');
  nav.replaceChildren(...SEITEN.map((s) => el('button', {
    type: 'button', 'data-seite': s, onclick: () => { seite = s; zeigen(); },
  })));
}

function texteSetzen() {
  document.documentElement.lang = deutsch() ? 'de' : 'en';
  for (const knoten of document.querySelectorAll('[data-t]')) knoten.textContent = t(knoten.dataset.t);
  for (const reiter of document.querySelectorAll('#reiter button')) reiter.textContent = t(reiter.dataset.seite);
}

function zeichnen() {
  texteSetzen();
  if (!zustand) return;
  geraetZeichnen();
  favoritenZeichnen();
  einstellungenZeichnen();
  infoZeichnen();
  cloudZeichnen();
  updateZeichnen();
}

function geraetZeichnen() {
  text('id-text', zustand.idText);
  text('passwort-text', zustand.passwort);
  $('erlauben').checked = zustand.erlauben === true;
  const heimnetzFehler = zustand.heimnetzFehler ? String(zustand.heimnetzFehler) : '';
  text('server-status', !zustand.erlauben ? t('zugriffAus')
    : zustand.server ? t('serverVerbunden') + (heimnetzFehler ? ' · ' + t('heimnetzFehlt') + heimnetzFehler : '')
    : heimnetzFehler ? t('serverGetrenntOhneHeimnetz') + heimnetzFehler : t('serverGetrennt'));
  $('server-status').classList.toggle('gut', zustand.erlauben && zustand.server === true);

  $('karte-anfrage').hidden = !anfrage;
  if (anfrage) {
    text('anfrage-titel', anfrage.name + t('moechteVerbinden'));
    text('anfrage-weg', anfrage.adresse);
  }
  $('karte-sitzung').hidden = sitzung === null;
  if (sitzung !== null) text('sitzung-titel', t('verbundenMit') + sitzung);

  const bildschirm = zustand.bildschirmFrei === true;
  const steuerung = zustand.steuerungFrei === true;
  $('karte-freigaben').hidden = bildschirm && steuerung;
  text('freigabe-bildschirm', t('bildschirmFreigabe') + (bildschirm ? t('frei') : t('fehlt')));
  text('freigabe-steuerung', t('steuerungFreigabe') + (steuerung ? t('frei') : t('fehlt')));
  document.querySelector('[data-freigabe="bildschirm"]').hidden = bildschirm;
  document.querySelector('[data-freigabe="steuerung"]').hidden = steuerung;
}

// "123456789" as "123 456 789"; anything else unchanged.
function idGruppiert(id) {
  const s = String(id || '');
  return /^\d{9}$/.test(s) ? s.slice(0, 3) + ' ' + s.slice(3, 6) + ' ' + s.slice(6) : s;
}

function favoritenZeichnen() {
  const liste = Array.isArray(zustand.favoriten) ? zustand.favoriten : [];
  const online = zustand.online || { bekannt: false, ids: [] };
  const onlineIds = new Set(Array.isArray(online.ids) ? online.ids : []);
  const offen = document.activeElement && document.activeElement.closest && document.activeElement.closest('#favoriten li');
  // A favourite being edited keeps its row, so a redraw does not take the text field away.
  if (offen && offen.classList.contains('bearbeiten')) return;
  $('favoriten').replaceChildren(...liste.map((f) => favoritZeile(f, online.bekannt === true, onlineIds.has(f.id))));
  $('favoriten-leer').hidden = liste.length > 0;
  if (online.bekannt === true) {
    const zahl = liste.filter((f) => onlineIds.has(f.id)).length;
    text('online-text', zahl + ' / ' + liste.length + t('onlineAnzahl'));
  } else {
    text('online-text', liste.length ? t('onlineUnbekannt') : '');
  }
}

function favoritZeile(f, bekannt, istOnline) {
  const id = typeof f.id === 'string' ? f.id : '';
  const name = typeof f.name === 'string' && f.name ? f.name : (typeof f.geraetename === 'string' ? f.geraetename : id);
  const bild = typeof f.vorschau === 'string' && /^\d{9}$/.test(id)
    ? el('img', { klasse: 'vorschau', alt: '', src: 'vorschau?id=' + encodeURIComponent(id) + '&t=' + encodeURIComponent(f.vorschau) })
    : el('div', { klasse: 'vorschau leer' });
  const marke = bekannt ? el('span', { klasse: 'online ' + (istOnline ? 'an' : 'aus'), title: istOnline ? t('online') : t('offline') }) : null;
  const zeile = el('li', { klasse: 'favorit', 'data-id': id },
    bild,
    el('div', { klasse: 'favorit-text' },
      el('div', { klasse: 'favorit-name' }, marke, el('span', { klasse: 'name' }, name)),
      el('div', { klasse: 'leise' }, idGruppiert(id),
        typeof f.zuletzt === 'string' && f.zuletzt ? ' · ' + t('zuletzt') + f.zuletzt : '',
        f.pwGespeichert === true ? ' · ' + t('pwGespeichert') : '')),
    el('div', { klasse: 'favorit-knoepfe' },
      el('button', { type: 'button', klasse: 'knopf haupt', onclick: () => verbinden(id, '', true) }, t('verbinden')),
      el('button', { type: 'button', klasse: 'knopf', onclick: () => bearbeiten(zeile, id, 'name', name) }, t('umbenennen')),
      el('button', { type: 'button', klasse: 'knopf', onclick: () => bearbeiten(zeile, id, 'passwort', '') }, t('pwSpeichern')),
      el('button', { type: 'button', klasse: 'knopf gefahr', onclick: () => befehl('favEntfernen', { id }).then(neuerZustand) }, t('entfernen'))));
  return zeile;
}

// Renames a favourite or saves its password in a small form in place of its buttons.
function bearbeiten(zeile, id, art, anfang) {
  const eingabe = el('input', { type: art === 'passwort' ? 'password' : 'text', maxlength: 256 });
  eingabe.value = anfang;
  const fertig = (sichern) => {
    zeile.classList.remove('bearbeiten');
    if (!sichern) { zeichnen(); return; }
    const p = art === 'passwort' ? { id, passwort: eingabe.value } : { id, name: eingabe.value };
    befehl(art === 'passwort' ? 'favPasswort' : 'favUmbenennen', p).then((antwort) => {
      if (antwort && antwort.fehler === 'schluesselbund') {
        text('verbinden-meldung', t('schluesselbund'));
        befehl('dienst').then((a) => neuerZustand(a && a.zustand));
      } else {
        neuerZustand(antwort);
      }
    });
  };
  eingabe.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') fertig(true);
    if (e.key === 'Escape') fertig(false);
  });
  zeile.classList.add('bearbeiten');
  zeile.querySelector('.favorit-knoepfe').replaceChildren(eingabe,
    el('button', { type: 'button', klasse: 'knopf haupt', onclick: () => fertig(true) }, t('speichern')),
    el('button', { type: 'button', klasse: 'knopf', onclick: () => fertig(false) }, t('abbrechen')));
  eingabe.focus();
}

function auswahlFuellen(auswahl, eintraege, wert) {
  if (auswahl.options.length !== eintraege.length || [...auswahl.options].some((o, i) => o.textContent !== eintraege[i][1])) {
    auswahl.replaceChildren(...eintraege.map(([w, name]) => el('option', { value: w }, name)));
  }
  auswahl.value = String(wert);
}

let tonGeraete = null;

function einstellungenZeichnen() {
  auswahlFuellen($('design'), DESIGNS.map(([k, de, en]) => [k, deutsch() ? de : en]), zustand.design);
  $('sprache').value = zustand.sprache === 'de' ? 'de' : 'en';
  if (document.activeElement !== $('anzeigename')) $('anzeigename').value = zustand.anzeigename || '';
  $('qualitaet').value = zustand.qualitaet;
  // The host sends at most 30 pictures a second; a higher figure stored earlier shows as that.
  $('fps').value = String(Math.min(Number(zustand.fps) || 15, 30));
  for (const schluessel of ['sitzungVollbild', 'chatOffen', 'zwischenablage', 'cmdAlsStrg']) {
    $(schluessel).checked = zustand[schluessel] === true;
  }
  const geraete = (liste, wert) => {
    const eintraege = (Array.isArray(liste) ? liste : []).map((g) => [String(g.nr), String(g.name)]);
    if (!eintraege.some(([nr]) => nr === String(wert))) eintraege.push([String(wert), String(wert)]);
    return eintraege;
  };
  auswahlFuellen($('mikrofon'), geraete(tonGeraete && tonGeraete.mikrofone, zustand.mikrofon), zustand.mikrofon);
  auswahlFuellen($('lautsprecher'), geraete(tonGeraete && tonGeraete.lautsprecher, zustand.lautsprecher), zustand.lautsprecher);
  text('dateiOrdner', zustand.dateiOrdner);
  text('screenshotOrdner', zustand.screenshotOrdner);
  text('fest-status', zustand.festesPasswort ? t('festAn') : t('festAus'));
  $('fest-loeschen').hidden = !zustand.festesPasswort;
  $('autostart').checked = zustand.autostart === true;
}

function infoZeichnen() {
  text('info-programm', zustand.programm);
  text('info-version', zustand.version);
  text('info-rechner', zustand.rechner);
}

function cloudZeichnen() {
  const c = zustand.cloud || {};
  const verknuepft = c.verknuepft === true;
  let status = verknuepft ? t('cloudVerknuepft') + String(c.basis || '') : t('cloudNicht');
  if (verknuepft && c.fehler) status += ' · ' + t('cloudBericht') + String(c.fehler);
  text('cloud-status', status);
  $('cloud-verknuepfen').hidden = verknuepft;
  $('cloud-trennen').hidden = !verknuepft;
}

function updateZeichnen() {
  const u = update;
  if (!u) { text('update-status', t('updateKeinInfo')); return; }
  const angeboten = u.neuer === true && u.spaeter !== u.server;
  if (u.moeglich === false) text('update-status', t('updateNichtMoeglich'));
  else if (u.erreicht === false) text('update-status', t('updateNichtErreicht'));
  else if (u.server === '') text('update-status', t('updateKeinInfo'));
  else if (u.neuer === true && u.spaeter === u.server) text('update-status', t('updateNeu') + u.server + ' – ' + t('updateVerschoben'));
  else if (u.neuer === true) text('update-status', t('updateNeu') + u.server);
  else text('update-status', t('updateAktuell'));
  text('update-hinweis', u.neuer === true ? u.hinweis : '');
  text('update-beglaubigt', u.neuer === true ? (u.beglaubigt ? t('updateBeglaubigt') : t('updateUnbeglaubigt')) : '');
  $('update-holen').hidden = !(u.neuer === true && u.beglaubigt === true) || updateLaeuft;
  $('update-spaeter').hidden = !angeboten;
  $('update-takt').value = String(u.takt);
  if ($('update-takt').value !== String(u.takt)) {
    $('update-takt').append(el('option', { value: String(u.takt) }, String(u.takt) + ' min'));
    $('update-takt').value = String(u.takt);
  }
  text('update-geprueft', u.geprueft ? t('geprueft') + u.geprueft : '');
  $('karte-update').classList.toggle('hervor', angeboten);
}

// Download progress: a bar, or an indeterminate one when the server named no length.
function fortschritt(d) {
  if (!d) return;
  const a = Number(d.a) || 0;
  const b = Number(d.b);
  $('update-fortschritt').hidden = false;
  const unbestimmt = !(b > 0);
  $('update-fortschritt').classList.toggle('unbestimmt', unbestimmt);
  $('update-balken').style.width = unbestimmt ? '' : Math.min(100, (a / b) * 100).toFixed(1) + '%';
  // The same units as every other view of the program.
  const bytes = (n) => window.vynBytezahl(n, deutsch() ? 'de' : 'en');
  text('update-bytes', unbestimmt ? bytes(a) : bytes(a) + ' / ' + bytes(b));
}

// ---- Commands --------------------------------------------------------------------------------------

// The running attempt: its target as the program names it (trimmed) and one line per route, in the
// order the routes were first reported.
let versuch = null;

function schrittText(weg, stand, adresse) {
  const paar = SCHRITTE[weg + ':' + stand];
  return paar ? paar[deutsch() ? 0 : 1].replace('{a}', adresse) : '';
}

function versuchZeigen(v, schluss) {
  const zeilen = [...v.wege.values()]
    .filter((z) => schluss === undefined || !z.laeuft)
    .map((z) => schrittText(z.weg, z.stand, z.adresse));
  zeilen.push(schluss === undefined ? (v.wege.size ? '' : t('verbindet')) : schluss);
  text('verbinden-meldung', zeilen.filter(Boolean).join('\n'));
}

function verbindenSchritt(d) {
  if (!versuch || !d || typeof d !== 'object' || d.ziel !== versuch.ziel) return;
  const weg = String(d.weg);
  const stand = String(d.stand);
  if (!SCHRITTE[weg + ':' + stand]) return;
  const laeuft = ['suche', 'frage', 'versuche', 'warten'].includes(stand);
  versuch.wege.set(weg, { weg, stand, adresse: typeof d.adresse === 'string' ? d.adresse : '', laeuft });
  versuchZeigen(versuch);
}

function verbinden(ziel, passwort, merken) {
  const dieser = { ziel: String(ziel).replace(/^[ \t]+|[ \t]+$/g, ''), wege: new Map() };
  versuch = dieser;
  versuchZeigen(dieser);
  $('verbinden').disabled = true;
  befehl('verbinden', { ziel, passwort, merken }).then((antwort) => {
    $('verbinden').disabled = false;
    if (antwort && antwort.ok === true && zustand && Array.isArray(antwort.favoriten)) {
      zustand.favoriten = antwort.favoriten;
      zeichnen();
    }
    // A newer attempt owns the message line.
    if (versuch !== dieser) return;
    versuch = null;
    if (antwort && antwort.ok === true) {
      text('verbinden-meldung', '');
      $('ziel-passwort').value = '';
    } else {
      const wort = antwort && typeof antwort.fehler === 'string' ? antwort.fehler : '?';
      // What was tried and how each ended, then what that means.
      versuchZeigen(dieser, fehlerText(wort));
    }
  });
}

// A setting from a control: the key is the control's data-setzen, the value its state.
function setzen(schluessel, wert) {
  return befehl('setzen', { k: schluessel, w: wert }).then(neuerZustand);
}

function updatePruefen() {
  seite = 'info';
  zeigen();
  text('update-status', t('updateSucht'));
  text('update-meldung', '');
  befehl('updateSuchen').then((u) => { if (u) update = u; zeichnen(); });
}

function updateHolen() {
  updateLaeuft = true;
  $('update-holen').hidden = true;
  $('update-starten').hidden = true;
  text('update-meldung', '');
  fortschritt({ a: 0, b: -1 });
  befehl('updateHolen').then((antwort) => {
    updateLaeuft = false;
    if (antwort === true) {
      text('update-meldung', t('updateGeladen'));
      $('update-starten').hidden = false;
      $('update-fortschritt').hidden = true;
    } else {
      $('update-fortschritt').hidden = true;
      text('update-meldung', antwort && antwort.fehler ? String(antwort.fehler) : t('unbekannt'));
    }
    zeichnen();
  });
}

function festSetzen(p) {
  befehl('unbeaufsichtigt', p).then((antwort) => {
    if (antwort && antwort.fehler === 'kurz') { text('fest-meldung', t('festKurz')); return; }
    if (antwort && antwort.fehler === 'schluesselbund') {
      text('fest-meldung', t('schluesselbund'));
      befehl('dienst').then((a) => neuerZustand(a && a.zustand));
      return;
    }
    $('fest-passwort').value = '';
    text('fest-meldung', 'passwort' in p && p.passwort ? t('festGespeichert') : '');
    neuerZustand(antwort);
  });
}

function verdrahten() {
  $('knopf-min').addEventListener('click', () => posten({ m: 'min', p: {} }));
  $('knopf-max').addEventListener('click', () => posten({ m: 'max', p: {} }));
  $('passwort-neu').addEventListener('click', () => befehl('passwortNeu').then(neuerZustand));
  $('erlauben').addEventListener('change', (e) => befehl('erlauben', { an: e.target.checked }).then(neuerZustand));
  $('anfrage-ja').addEventListener('click', () => befehl('anfrageAntwort', { ok: true }));
  $('anfrage-nein').addEventListener('click', () => befehl('anfrageAntwort', { ok: false }));
  $('trennen').addEventListener('click', () => befehl('trennen'));
  for (const knopf of document.querySelectorAll('[data-freigabe]')) {
    knopf.addEventListener('click', () => befehl('macFreigabe', { art: knopf.dataset.freigabe }).then(neuerZustand));
  }
  $('verbinden-form').addEventListener('submit', (e) => {
    e.preventDefault();
    verbinden($('ziel').value, $('ziel-passwort').value, $('merken').checked);
  });
  for (const feld of document.querySelectorAll('[data-setzen]')) {
    feld.addEventListener('change', () => {
      let wert = feld.type === 'checkbox' ? feld.checked : feld.value;
      if (feld.dataset.zahl) wert = Number(wert);
      setzen(feld.dataset.setzen, wert);
    });
  }
  $('anzeigename').addEventListener('change', () => setzen('anzeigename', $('anzeigename').value));
  $('ordner-waehlen').addEventListener('click', () => befehl('ordnerWaehlen').then(neuerZustand));
  $('ordner-standard').addEventListener('click', () => befehl('ordnerStandard').then(neuerZustand));
  $('ordner-oeffnen').addEventListener('click', () => befehl('ordnerOeffnen', { w: 'dateien' }));
  $('screenshots-oeffnen').addEventListener('click', () => befehl('ordnerOeffnen', { w: 'screenshots' }));
  $('fest-setzen').addEventListener('click', () => festSetzen({ passwort: $('fest-passwort').value }));
  $('fest-loeschen').addEventListener('click', () => festSetzen({ loeschen: true }));
  $('autostart').addEventListener('change', (e) => festSetzen({ autostart: e.target.checked }));
  for (const [id, m] of [['sicherung-export', 'sicherungExport'], ['sicherung-import', 'sicherungImport']]) {
    $(id).addEventListener('click', () => befehl(m).then((antwort) => {
      text('sicherung-meldung', antwort && typeof antwort.text === 'string' ? antwort.text : '');
    }));
  }
  $('cloud-los').addEventListener('click', () => {
    text('cloud-meldung', '');
    befehl('cloudVerknuepfen', { adresse: $('cloud-adresse').value, code: $('cloud-code').value }).then((antwort) => {
      if (!antwort) return;
      if (antwort.ok === true) { $('cloud-code').value = ''; } else { text('cloud-meldung', fehlerText(antwort.fehler)); }
      neuerZustand(antwort.zustand);
    });
  });
  $('cloud-trennen').addEventListener('click', () => befehl('cloudTrennen').then(neuerZustand));
  $('infofenster').addEventListener('click', () => befehl('infofenster'));
  $('hilfe-oeffnen').addEventListener('click', () => befehl('hilfeOeffnen'));
  $('update-suchen').addEventListener('click', updatePruefen);
  $('update-holen').addEventListener('click', updateHolen);
  $('update-starten').addEventListener('click', () => befehl('updateStarten').then((antwort) => {
    if (antwort !== true) text('update-meldung', antwort && antwort.fehler ? String(antwort.fehler) : t('unbekannt'));
  }));
  $('update-spaeter').addEventListener('click', () => befehl('updateSpaeter', { version: update ? update.server : '' })
    .then((u) => { if (u) update = u; zeichnen(); }));
  $('update-seite').addEventListener('click', () => befehl('updateSeite'));
  $('update-takt').addEventListener('change', (e) => befehl('updateTakt', { minuten: Number(e.target.value) })
    .then((u) => { if (u) update = u; zeichnen(); }));
}

function starten() {
  reiterBauen();
  verdrahten();
  zeigen();
  befehl('bereit').then((z) => {
    neuerZustand(z);
    befehl('updateInfo').then((u) => { if (u) { update = u; zeichnen(); } });
    befehl('tonGeraete').then((g) => { tonGeraete = g; zeichnen(); });
  });
}

document.addEventListener('DOMContentLoaded', starten);
