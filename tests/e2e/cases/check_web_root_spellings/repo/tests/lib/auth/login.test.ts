import { login } from "../../../src/lib/auth/main/index.js";
test("login", () => { login("x"); });
