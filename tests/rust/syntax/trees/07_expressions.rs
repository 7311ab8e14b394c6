fn f() {
    let v = vec![1, 2, 3];
    for i in 0..10 { println!("{}", i); }
    match v.len() { 0 => {}, 1 | 2 => return, n if n > 3 => { break }, _ => () }
    let c = |a: u8, b| a + b * 2 - 1;
    x.iter().map(|x| x * 2).collect::<Vec<_>>();
    // comment
    'outer: loop { continue 'outer; }
    while x < 3 && y { x += 1; }
    let s = S { x: &1, ..Default::default() };
    let t = (1, 2.5, 'c', b'x', r"raw", true, -1);
    let r: &mut [u8; 4] = &mut [0; 4];
    unsafe { *p = 1; }
    async move { x.await? };
    if let Some(x) = y { x } else if a { b } else { c };
    <T as Tr>::f(Vec::<u8>::new());
    let (a, ref mut b, [c, .., d], S { e, f: g, .. }, h @ 1..=9) = z;
    t.0 as u64
}
