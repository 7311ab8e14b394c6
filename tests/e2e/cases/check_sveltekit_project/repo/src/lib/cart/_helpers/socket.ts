export const socket = new WebSocket("wss://example.invalid");
