#include <velto_adblock/adblock.hpp>

namespace velto_adblock {

// Runs at document start in every frame. It asks for the page's hiding
// selectors, reports the class names and ids it meets (in batches, since
// every answer restyles the page), and applies the answers as one style
// element. The page is watched from the answer to its first question on (at
// once where no answer comes back): told generichide, no name it could
// report would be answered, and it is not watched at all, or no more.
std::string_view element_hiding_script()
{
    static constexpr std::string_view SCRIPT = R"JS((function () {
  'use strict';
  if (window.__zubAdblock) return;
  var CHANNEL = 'zubAdblock';
  var seenClasses = new Set(), seenIds = new Set(), applied = new Set();
  var queuedClasses = [], queuedIds = [];
  var reportTimer = null, applyTimer = null, pendingCss = '';
  var generichide = false, style = null, observer = null;

  function apply(answer) {
    if (!answer) return;
    if (answer.generichide === true && !generichide) stop();
    if (Array.isArray(answer.hide)) hide(answer.hide);
  }
  // `answered` runs once an answer came, or at once where none comes back.
  function send(message, answered) {
    var then = answered || function () {};
    var body = { v: 1, url: String(location.href) };
    for (var k in message) body[k] = message[k];
    var text = JSON.stringify(body);
    try {
      if (typeof window.zubMessage === 'function') {
        var p = window.zubMessage(CHANNEL, text);
        if (p && typeof p.then === 'function')
          p.then(function (reply) { if (reply) { try { apply(JSON.parse(reply)); } catch (e) {} } then(); }, then);
        else then();
        return;
      }
      var mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[CHANNEL];
      var own = window[CHANNEL];
      var wv = window.chrome && window.chrome.webview;
      if (mh && typeof mh.postMessage === 'function') mh.postMessage(text);
      else if (own && typeof own.postMessage === 'function') own.postMessage(text);
      else if (wv && typeof wv.postMessage === 'function') wv.postMessage(text);
      else if (typeof window.__zubAdblockSend === 'function') window.__zubAdblockSend(text);
    } catch (e) {}
    then();
  }
  function stop() {
    generichide = true;
    if (observer) observer.disconnect();
    if (reportTimer !== null) { clearTimeout(reportTimer); reportTimer = null; }
    queuedClasses = []; queuedIds = [];
    seenClasses.clear(); seenIds.clear();
  }
  function hide(selectors) {
    for (var i = 0; i < selectors.length; i++) {
      var s = selectors[i];
      if (typeof s !== 'string' || applied.has(s)) continue;
      applied.add(s);
      pendingCss += s + '{display:none!important}\n';
    }
    if (pendingCss && applyTimer === null)
      applyTimer = setTimeout(flushCss, style ? 250 : 0);
  }
  function flushCss() {
    applyTimer = null;
    if (!pendingCss) return;
    if (!style || !style.isConnected) {
      var parent = document.head || document.documentElement;
      if (!parent) { document.addEventListener('DOMContentLoaded', flushCss, { once: true }); return; }
      if (!style) { style = document.createElement('style'); style.setAttribute('data-zub-adblock', ''); }
      parent.appendChild(style);
    }
    style.appendChild(document.createTextNode(pendingCss));
    pendingCss = '';
  }
  function note(el) {
    if (generichide || !el || el.nodeType !== 1) return;
    var id = el.id;
    if (typeof id === 'string' && id && !seenIds.has(id)) { seenIds.add(id); queuedIds.push(id); }
    var list = el.classList;
    if (list) for (var i = 0; i < list.length; i++) {
      var c = list[i];
      if (!seenClasses.has(c)) { seenClasses.add(c); queuedClasses.push(c); }
    }
    if ((queuedIds.length || queuedClasses.length) && reportTimer === null) reportTimer = setTimeout(report, 250);
  }
  function report() {
    reportTimer = null;
    while (!generichide && (queuedClasses.length || queuedIds.length))
      send({ type: 'ids', classes: queuedClasses.splice(0, 500), ids: queuedIds.splice(0, 500) });
    queuedClasses = []; queuedIds = [];
  }
  function scan(node) {
    if (generichide || !node || node.nodeType !== 1) return;
    note(node);
    var all = node.querySelectorAll('[id],[class]');
    for (var i = 0; i < all.length; i++) note(all[i]);
  }
  // What was added before the watch began is read in one scan.
  function watch() {
    if (generichide || observer) return;
    observer = new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var r = records[i];
        if (r.type === 'attributes') note(r.target);
        else for (var j = 0; j < r.addedNodes.length; j++) scan(r.addedNodes[j]);
      }
    });
    observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'id'] });
    scan(document.documentElement);
    if (document.readyState === 'loading')
      document.addEventListener('DOMContentLoaded', function () { scan(document.documentElement); }, { once: true });
  }
  Object.defineProperty(window, '__zubAdblock', { value: Object.freeze({ apply: apply }) });
  send({ type: 'page' }, watch);
})();
)JS";
    return SCRIPT;
}

} // namespace velto_adblock
