startClock();
// = new ClockService() in a comment is not a construction.
export const clock = new ClockService();
