// Home page scenario: what this start found of the web data a previous start left (a cookie
// and a stored item), then leaves both for the next start. Reports "webdata", then "home".
'use strict';
whenLoaded(async () => {
  const found = {
    cookie: document.cookie,
    stored: localStorage.getItem('e2e-kept'),
  };
  document.cookie = 'e2e_kept=1; max-age=86400; path=/';
  localStorage.setItem('e2e-kept', 'yes');
  await report('webdata', found);
  report('home', {});
});
