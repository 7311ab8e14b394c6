mod m {
    crate::kw!(raw);
    m! { a }
}
/** block doc */
/*! inner block */
fn f() -> impl 'a + Send {
    // crlf comment
    equivalent! { Foo { a: 1 } };
    m!(x, 'static, 'a, mut self, u8, identifier, 1.5, ..=, <<=, ~);
    x.0.1;
    match x { 0 => {} -1 => {} _ => {} }
}
extern crate self as me;
