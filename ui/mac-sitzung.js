// Added by the program to the viewer page: the window has its own title bar and full-screen control,
// so the page's own window buttons stay hidden, and key combinations reach the page while steering.
(function () {
  'use strict';
  document.documentElement.classList.add('mac');
  window.VYN_MAC = true;
})();
