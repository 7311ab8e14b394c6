enum E { A, B(u8), C { x: i32 } = 3 }
union U { a: u8 }
type T<X> = Vec<X>;
