pub fn f(a: Option<Option<u8>>) -> u8 {
    a.unwrap().unwrap()
}
