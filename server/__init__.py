"""The game's server: the application server (/psl), the account service
(/tarvo) and the judging server, with their store."""
