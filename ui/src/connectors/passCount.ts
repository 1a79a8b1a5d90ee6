// How many passes the connector layer has run in this page: the benchmark reads it to show that
// a still canvas runs none.
export const connectorPasses = { count: 0 };
