export const view = <div/>;
