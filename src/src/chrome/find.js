// The page's finder for find in page. The build embeds this file as one
// expression (these leading comment lines left out): the first command on a
// page makes the finder under `__veltoFind`, later ones reuse it, and each
// command appends one call (.search(text), .next(), .previous(), .clear())
// whose answer is {"current": n, "total": n}. Marks stop at LIMIT.
(window.__veltoFind=window.__veltoFind||(function () {
    var marks = [], cur = -1, LIMIT = 1000, style = null;
    var SKIP = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1 };

    function state() {
        return JSON.stringify({ current: marks.length ? cur + 1 : 0, total: marks.length });
    }

    // Puts the page's own text back where the marks were.
    function clear() {
        for (var i = 0; i < marks.length; i++) {
            var m = marks[i], p = m.parentNode;
            if (!p)
                continue;
            p.replaceChild(document.createTextNode(m.textContent), m);
            p.normalize();
        }
        marks = [];
        cur = -1;
        return state();
    }

    // Text inside scripts, styles and fields is not the page's to mark.
    function skipped(n) {
        for (var e = n.parentNode; e; e = e.parentNode) {
            if (e.nodeType === 1 && SKIP[String(e.nodeName).toUpperCase()])
                return true;
        }
        return false;
    }

    function collect(root, out) {
        for (var c = root.firstChild; c; c = c.nextSibling) {
            if (c.nodeType === 3) {
                if (!skipped(c))
                    out.push(c);
            } else if (c.nodeType === 1) {
                collect(c, out);
            }
        }
    }

    // Makes mark i (wrapping both ways) the current one and scrolls it into view.
    function select(i) {
        if (!marks.length)
            return state();
        if (cur >= 0 && marks[cur])
            marks[cur].classList.remove('current');
        var n = marks.length;
        cur = ((i % n) + n) % n;
        var m = marks[cur];
        m.classList.add('current');
        if (m.scrollIntoView)
            m.scrollIntoView({ block: 'center', inline: 'nearest' });
        return state();
    }

    function search(text) {
        clear();
        if (!text)
            return state();
        if (!style || !style.isConnected) {
            style = document.createElement('style');
            style.textContent = 'mark.__velto_find{background:#ffe066;color:inherit;border-radius:2px}'
                + 'mark.__velto_find.current{background:#ff9632}';
            (document.head || document.documentElement).appendChild(style);
        }
        var needle = text.toLowerCase(), nodes = [];
        collect(document.body || document.documentElement, nodes);
        for (var k = 0; k < nodes.length && marks.length < LIMIT; k++) {
            var node = nodes[k], t = node.nodeValue, low = t.toLowerCase(), at = low.indexOf(needle);
            if (at < 0)
                continue;
            // Matches do not overlap: the next is looked for after the last.
            var frag = document.createDocumentFragment(), from = 0;
            while (at >= 0 && marks.length < LIMIT) {
                frag.appendChild(document.createTextNode(t.slice(from, at)));
                var m = document.createElement('mark');
                m.className = '__velto_find';
                m.textContent = t.slice(at, at + needle.length);
                frag.appendChild(m);
                marks.push(m);
                from = at + needle.length;
                at = low.indexOf(needle, from);
            }
            frag.appendChild(document.createTextNode(t.slice(from)));
            node.parentNode.replaceChild(frag, node);
        }
        if (marks.length)
            select(0);
        return state();
    }

    return {
        search: search,
        next: function () { return select(cur + 1); },
        previous: function () { return select(cur - 1); },
        clear: clear,
    };
})())
