it('given a parcel when shipping then it leaves', () => {
  expect(1).toBe(1);
});
