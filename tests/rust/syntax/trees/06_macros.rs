macro_rules! m { ($x:expr, $($y:tt),*) => { $x + $crate::f($($y)*) }; () => {} }
m!(1);
m! { 2 }
