trait T: Sized + Send { type A: Clone; fn f(); const N: usize = 3; fn g(&mut self) -> impl Iterator<Item = u8> + '_; }
