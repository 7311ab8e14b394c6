#!/usr/bin/env node
// c
import fs, { readFile as rf, type X } from 'fs';
import * as p from 'p';
import 'side';
export { a, b as c } from './m';
export * from 'a';
export * as ns from 'n';
