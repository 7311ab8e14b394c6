fn generated( {
