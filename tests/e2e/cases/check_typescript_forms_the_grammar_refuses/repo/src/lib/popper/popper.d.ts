import { popperGenerator } from "./createPopper";
declare const defaultModifiers: (import("./modifiers/offset").OffsetModifier | import("./modifiers/flip").FlipModifier)[];
declare const createPopper: <TModifier extends Partial<import("./types").Modifier<any, any>>>(reference: Element, popper: HTMLElement) => import("./types").Instance;
export { createPopper, popperGenerator, defaultModifiers };
