extern crate serde as s;
mod m;
mod n { pub fn g() {} }
const X: u32 = 1 << 3;
static mut Y: &str = "a\nb";
