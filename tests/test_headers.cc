// The object that GoogleTest's and GoogleMock's precompiled headers are made
// for; every test program reuses them.
