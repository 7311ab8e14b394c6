impl<T: ?Sized> Foo for S<T> where T: 'static { fn f(&self, mut x: u8) -> Option<u8> { x += 1; Some(x) } }
impl !Send for S {}
unsafe impl<T> Sync for S<T> {}
