export class HeadingPrefix {
  level = 1;
}
