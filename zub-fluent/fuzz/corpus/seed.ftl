# A handful of the syntax's shapes, to start the fuzzer somewhere useful.
-brand = Velto
hello = Hello, { $name }!
tabs = { $count ->
    [one] One tab
   *[other] { NUMBER($count) } tabs
}
about = About { -brand }
    .title = { about }
junk here
