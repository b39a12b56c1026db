namespace velmo { int dummy_core = 0; }
